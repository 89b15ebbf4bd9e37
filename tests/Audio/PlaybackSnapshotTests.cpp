/*
 * Checks two separate things: the JSON form in which a playback snapshot is stored, and the French
 * sentence that failureMessage gives for a playback failure. The snapshot tests write a snapshot
 * and read it back, then feed fromText a table of texts that must each throw JsonError. The
 * message test wraps each error in an exception_ptr, the form failureMessage takes, and compares
 * the whole sentence.
 */
#include "Audio/FailureMessage.hpp"
#include "Audio/PlaybackError.hpp"
#include "Audio/PlaybackSnapshot.hpp"
#include "Audio/SourceError.hpp"
#include "Server/APIError.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

TEST(PlaybackSnapshot, RoundTripsThroughItsJsonText) {
    // The id with a quote and the one outside ASCII would come back changed if text() and
    // fromText() disagreed on escaping or encoding.
    const PlaybackSnapshot snapshot{{"a", "b\"c", "é"}, 1, 83.25, true, "one"};
    EXPECT_EQ(PlaybackSnapshot::fromText(snapshot.text()), snapshot);
    const Json written = snapshot.toJson();
    EXPECT_EQ(written.size(), 5U);
    // fromText refuses an index such as 1.0, as the next test shows, so the writer has to produce
    // an integer or its own text would be unreadable.
    EXPECT_TRUE(written["index"].is_number_integer());

    // Index 0 with no tracks is accepted: reading checks keys and types, not whether the index
    // points at a track.
    const auto read = PlaybackSnapshot::fromText(
        R"({"trackIDs":[],"index":0,"position":12,"shuffle":false,"repeatMode":"ALL"})");
    EXPECT_EQ(read, (PlaybackSnapshot{{}, 0, 12, false, "ALL"})) << "the mode is interpreted by restore";
}

TEST(PlaybackSnapshot, AnyMissingKeyOrWrongTypeMakesItUnreadable) {
    // The first five rows each lack one key; the others have a wrong type, a wrong shape or a
    // number out of range. 18446744073709551615 is 2^64 - 1, an integer in JSON but too large for
    // a signed 64-bit index. 1e400 is beyond the largest double, about 1.8e308, so it cannot
    // become a finite position.
    const char* unreadable[] = {
        R"({"index":0,"position":0,"shuffle":false,"repeatMode":"off"})",
        R"({"trackIDs":["a"],"position":0,"shuffle":false,"repeatMode":"off"})",
        R"({"trackIDs":["a"],"index":0,"shuffle":false,"repeatMode":"off"})",
        R"({"trackIDs":["a"],"index":0,"position":0,"repeatMode":"off"})",
        R"({"trackIDs":["a"],"index":0,"position":0,"shuffle":false})",
        R"({"trackIDs":["a"],"index":"0","position":0,"shuffle":false,"repeatMode":"off"})",
        R"({"trackIDs":["a"],"index":1.0,"position":0,"shuffle":false,"repeatMode":"off"})",
        R"({"trackIDs":["a"],"index":18446744073709551615,"position":0,"shuffle":false,"repeatMode":"off"})",
        R"({"trackIDs":[1],"index":0,"position":0,"shuffle":false,"repeatMode":"off"})",
        R"({"trackIDs":"a","index":0,"position":0,"shuffle":false,"repeatMode":"off"})",
        R"({"trackIDs":["a"],"index":0,"position":"0","shuffle":false,"repeatMode":"off"})",
        R"({"trackIDs":["a"],"index":0,"position":0,"shuffle":0,"repeatMode":"off"})",
        R"({"trackIDs":["a"],"index":0,"position":0,"shuffle":false,"repeatMode":null})",
        R"({"trackIDs":["a"],"index":null,"position":0,"shuffle":false,"repeatMode":"off"})",
        R"([])",
        R"({"trackIDs":["a"],"index":0,)",
        R"({"trackIDs":["a"],"index":0,"position":1e400,"shuffle":false,"repeatMode":"off"})",
        R"({"trackIDs":["a"],"index":0,"position":-1e400,"shuffle":false,"repeatMode":"off"})",
    };
    for (const char* text : unreadable) {
        EXPECT_THROW(PlaybackSnapshot::fromText(text), JsonError) << text;
    }
}

TEST(FailureMessage, WordsResolutionFailures) {
    struct Case {
        std::exception_ptr error;
        const char* text;
    };
    // The 404 row carries a code and a message as well, yet just the status number reaches the
    // sentence.
    const Case cases[] = {
        {std::make_exception_ptr(PlaybackError::notAvailableOffline()),
         "Ce titre n’est pas téléchargé : il sera lisible au retour de la connexion."},
        {std::make_exception_ptr(PlaybackError::noFile()), "Ce titre n’a pas de fichier lisible."},
        {std::make_exception_ptr(PlaybackError::libraryFolderMissing()),
         "Le dossier de la bibliothèque est indisponible (disque externe débranché ?)."},
        {std::make_exception_ptr(SourceError::stalled()), "Le serveur ne répond plus."},
        {std::make_exception_ptr(APIError::offline()), "Serveur injoignable."},
        {std::make_exception_ptr(APIError::unauthenticated()),
         "Session expirée : reconnectez-vous pour écouter en continu."},
        {std::make_exception_ptr(APIError::invalidResponse()), "Le serveur a envoyé une réponse illisible."},
        {std::make_exception_ptr(APIError::http(404, "not_found", "no such track")),
         "Le serveur a répondu 404."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureMessage(c.error), c.text);
    }
}

} // namespace
} // namespace lyrelle
