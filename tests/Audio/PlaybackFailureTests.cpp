#include "Audio/DecoderError.hpp"
#include "Audio/PlaybackFailure.hpp"
#include "Audio/SourceError.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace lyrelle {
namespace {

TEST(PlaybackFailure, WordsEveryErrorAndTellsConnectivityFailures) {
    struct Case {
        std::exception_ptr error;
        std::string text;
        bool offline;
    };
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
        {std::make_exception_ptr(std::runtime_error("autre chose")), "autre chose", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playbackErrorMessage(c.error), c.text);
        EXPECT_EQ(isOfflineFailure(c.error), c.offline) << c.text;
    }
}

} // namespace
} // namespace lyrelle
