#include "Server/APIError.hpp"
#include "Storage/DownloadFailure.hpp"
#include "Storage/DownloadFailureVerdict.hpp"
#include "Storage/StorageError.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <stdexcept>
#include <system_error>

namespace lyrelle {
namespace {

using std::chrono::seconds;

template <class E> std::exception_ptr thrown(E error) {
    return std::make_exception_ptr(std::move(error));
}

TEST(DownloadFailureVerdictTest, EachKindHasItsTextItsGiveUpPointAndDoublingBackOffs) {
    const std::string integrity = "Le fichier reçu ne correspond pas à l’empreinte annoncée.";
    const std::string changed = "Le fichier a changé sur le serveur.";
    const std::string http500 = "Le serveur a répondu 500.";
    const struct {
        std::exception_ptr error;
        std::int64_t attempts;
        DownloadFailureVerdict expected;
    } rows[] = {
        {thrown(DownloadFailure::integrity()), 1, {integrity, false, seconds(4)}},
        {thrown(DownloadFailure::integrity()), 2, {integrity, false, seconds(8)}},
        {thrown(DownloadFailure::integrity()), 3, {integrity, true, seconds(0)}},
        {thrown(DownloadFailure::integrity()), 4, {integrity, true, seconds(0)}},
        {thrown(DownloadFailure::assetChanged()), 1, {changed, false, seconds(4)}},
        {thrown(DownloadFailure::assetChanged()), 4, {changed, false, seconds(32)}},
        {thrown(DownloadFailure::assetChanged()), 5, {changed, false, seconds(60)}},
        {thrown(DownloadFailure::assetChanged()), 1000, {changed, false, seconds(60)}},
        {thrown(DownloadFailure::noAsset()),
         1,
         {"Le serveur n’a pas de fichier pour ce titre.", true, seconds(0)}},
        {thrown(DownloadFailure::notFound()),
         1,
         {"Ce titre n’est plus disponible sur le serveur.", true, seconds(0)}},
        {thrown(DownloadFailure::http(500)), 3, {http500, false, seconds(16)}},
        {thrown(DownloadFailure::http(500)), 4, {http500, true, seconds(0)}},
        {thrown(DownloadFailure::http(418)), 1, {"Le serveur a répondu 418.", false, seconds(4)}},
        {thrown(StorageError::insufficientSpace(10'000'000, 50'000'000)),
         1,
         {"Espace disque insuffisant.", true, seconds(0)}},
        {thrown(StorageError::rootUnavailable()),
         1,
         {"Le dossier de la bibliothèque est indisponible.", true, seconds(0)}},
        // Anything else is worded by its French description, never a developer's text, and given up
        // at the fourth attempt.
        {thrown(StorageError::notManaged()),
         3,
         {StorageError::notManaged().localizedDescription(), false, seconds(16)}},
        {thrown(APIError::invalidResponse()),
         4,
         {APIError::invalidResponse().localizedDescription(), true, seconds(0)}},
        {thrown(std::system_error(ENOSPC, std::generic_category(), "pwrite")),
         1,
         {"Espace disque insuffisant.", false, seconds(4)}},
        {thrown(std::runtime_error("short read")),
         1,
         {"Une erreur inattendue est survenue.", false, seconds(4)}},
        {std::make_exception_ptr(42), 4, {"Une erreur inattendue est survenue.", true, seconds(0)}},
    };
    for (const auto& row : rows) {
        const DownloadFailureVerdict verdict = DownloadFailureVerdict::of(row.error, row.attempts);
        EXPECT_EQ(verdict, row.expected)
            << row.expected.message << " at attempt " << row.attempts << ": got " << verdict.message << ", "
            << verdict.givenUp << ", " << verdict.retryAfter.count();
    }
}

} // namespace
} // namespace lyrelle
