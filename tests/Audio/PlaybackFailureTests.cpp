/*
 * Checks the two questions asked about a failed playback: which French sentence the listener sees,
 * and whether the failure means that the server is out of reach. One table pairs errors from the
 * audio, server, storage and standard library layers with both answers, and a second test adds
 * further cases for the connectivity answer.
 */
#include "Audio/DecoderError.hpp"
#include "Audio/PlaybackFailure.hpp"
#include "Audio/SourceError.hpp"
#include "Base/Json.hpp"
#include "Library/SQLiteError.hpp"
#include "Server/APIError.hpp"
#include "Server/KeychainError.hpp"
#include "Server/TransportError.hpp"

#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace lyrelle {
namespace {

// Both functions get a bare `std::exception_ptr`, so errors with unrelated types can share a
// table. A new error type needs a row here, or it may fall back unnoticed to the general sentence.
TEST(PlaybackFailure, WordsEveryErrorAndTellsConnectivityFailures) {
    struct Case {
        std::exception_ptr error;
        std::string text;
        bool offline;
    };
    // Among the refused statuses, 404 has its own sentence and the others quote their number. Only
    // 502, 503 and 504 count as offline; 409 is an answer from a working server. The kind of error
    // matters as well: a 500 reported as an `APIError` is not offline. The last row shows that an
    // unknown exception gets a general sentence and its own text is not shown.
    const Case cases[] = {
        {std::make_exception_ptr(SourceError::unavailable(404)), "Ce titre n’est plus sur le serveur.",
         false},
        {std::make_exception_ptr(SourceError::unavailable(503)), "Le serveur a répondu 503.", true},
        {std::make_exception_ptr(SourceError::unavailable(502)), "Le serveur a répondu 502.", true},
        {std::make_exception_ptr(SourceError::unavailable(504)), "Le serveur a répondu 504.", true},
        {std::make_exception_ptr(SourceError::unavailable(409)), "Le serveur a répondu 409.", false},
        {std::make_exception_ptr(SourceError::stalled()), "Le serveur ne répond plus.", true},
        {std::make_exception_ptr(SourceError::unauthenticated()), "La session a expiré.", false},
        {std::make_exception_ptr(SourceError::corrupt()), "Le fichier reçu est corrompu.", false},
        {std::make_exception_ptr(SourceError::io(5)), "Erreur d’entrée-sortie (errno 5).", false},
        {std::make_exception_ptr(SourceError::cancelled()), "La lecture a été annulée.", false},
        {std::make_exception_ptr(SourceError::interrupted()), "La lecture a été interrompue.", false},
        {std::make_exception_ptr(DecoderError::cannotOpen(-1)),
         "Ce format audio n’est pas pris en charge sur cet ordinateur.", false},
        {std::make_exception_ptr(DecoderError::unsupportedFormat()),
         "Ce format audio n’est pas pris en charge sur cet ordinateur.", false},
        {std::make_exception_ptr(DecoderError::readFailed(-5)), "Le fichier audio est illisible.", false},
        {std::make_exception_ptr(DecoderError::seekFailed(-5)), "Le fichier audio est illisible.", false},
        // Every other error type gives its own French description, never its developer text.
        {std::make_exception_ptr(TransportError(NetErrorCode::timedOut, 28)), "Le serveur ne répond pas.",
         true},
        {std::make_exception_ptr(TransportError(NetErrorCode::serverCertificateUntrusted, 60)),
         "Le certificat du serveur n’est pas reconnu.", false},
        {std::make_exception_ptr(CancelledError()), "L’opération a été annulée.", false},
        {std::make_exception_ptr(APIError::http(500, "internal", "boom")), "Le serveur a répondu 500.",
         false},
        {std::make_exception_ptr(APIError::invalidResponse()), "Le serveur a envoyé une réponse illisible.",
         false},
        {std::make_exception_ptr(JsonError("tracks[0].id", "expected string")),
         "Des données reçues sont illisibles.", false},
        {std::make_exception_ptr(SQLiteError::closed()), "Erreur de la base de données locale (code 21).",
         false},
        {std::make_exception_ptr(KeychainError("secret_error", 1)), "Le trousseau est inaccessible.", false},
        {std::make_exception_ptr(std::bad_alloc()), "Mémoire insuffisante pour lire ce titre.", false},
        {std::make_exception_ptr(std::runtime_error("a developer's text")),
         "Une erreur inattendue est survenue.", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playbackErrorMessage(c.error), c.text);
        // The expected sentence is added to the output because an `exception_ptr` prints nothing
        // that would identify the failing row.
        EXPECT_EQ(isOfflineFailure(c.error), c.offline) << c.text;
    }
}

// A time-out and an explicit offline error count. A missing login does not, since the server did
// answer, and neither does a cancelled operation, which says nothing about the connection.
TEST(PlaybackFailure, OtherErrorsAreOfflineWhenTheServerIsOutOfReach) {
    EXPECT_TRUE(isOfflineFailure(std::make_exception_ptr(APIError::offline())));
    EXPECT_TRUE(isOfflineFailure(std::make_exception_ptr(TransportError(NetErrorCode::timedOut, 28))));
    EXPECT_FALSE(isOfflineFailure(std::make_exception_ptr(APIError::unauthenticated())));
    EXPECT_FALSE(isOfflineFailure(std::make_exception_ptr(CancelledError())));
}

} // namespace
} // namespace lyrelle
