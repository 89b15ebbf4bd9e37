/*
 * Checks how a download's exception and its attempt count become a verdict: the French message to
 * show, whether to give up, and how long to wait before the next try. Each row passes both to
 * `DownloadFailureVerdict::of` and compares the whole verdict. The rows don't depend on one
 * another, since the attempt count is an input and not something remembered between calls.
 */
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

TEST(DownloadFailureVerdictTest, EachKindHasItsTextItsGiveUpPointAndDoublingBackOffs) {
    const std::string integrity = "Le fichier reçu ne correspond pas à l’empreinte annoncée.";
    const std::string changed = "Le fichier a changé sur le serveur.";
    const std::string http500 = "Le serveur a répondu 500.";
    // The wait starts at 4 s, doubles with each attempt and is capped at 60 s: attempt 3 gives 16,
    // attempt 4 gives 32, and attempt 5 gives 60 instead of 64. The row with 1000 attempts needs
    // that cap to hold where plain doubling would overflow. A verdict that gives up has a wait of
    // 0. Integrity failures give up at attempt 3 and a 500 at attempt 4, while a changed asset is
    // still retried at 1000. A full disk reported by `ENOSPC` has the same text as
    // `insufficientSpace`, but is retried after 4 s instead of given up at once.
    const struct {
        // An exception pointer lets one table hold unrelated types, even a thrown `int`, which
        // falls under the unexpected-error text.
        std::exception_ptr error;
        std::int64_t attempts;
        DownloadFailureVerdict expected;
    } rows[] = {
        {std::make_exception_ptr(DownloadFailure::integrity()), 1, {integrity, false, seconds(4)}},
        {std::make_exception_ptr(DownloadFailure::integrity()), 2, {integrity, false, seconds(8)}},
        {std::make_exception_ptr(DownloadFailure::integrity()), 3, {integrity, true, seconds(0)}},
        {std::make_exception_ptr(DownloadFailure::integrity()), 4, {integrity, true, seconds(0)}},
        {std::make_exception_ptr(DownloadFailure::assetChanged()), 1, {changed, false, seconds(4)}},
        {std::make_exception_ptr(DownloadFailure::assetChanged()), 4, {changed, false, seconds(32)}},
        {std::make_exception_ptr(DownloadFailure::assetChanged()), 5, {changed, false, seconds(60)}},
        {std::make_exception_ptr(DownloadFailure::assetChanged()), 1000, {changed, false, seconds(60)}},
        {std::make_exception_ptr(DownloadFailure::noAsset()),
         1,
         {"Le serveur n’a pas de fichier pour ce titre.", true, seconds(0)}},
        {std::make_exception_ptr(DownloadFailure::notFound()),
         1,
         {"Ce titre n’est plus disponible sur le serveur.", true, seconds(0)}},
        {std::make_exception_ptr(DownloadFailure::http(500)), 3, {http500, false, seconds(16)}},
        {std::make_exception_ptr(DownloadFailure::http(500)), 4, {http500, true, seconds(0)}},
        {std::make_exception_ptr(DownloadFailure::http(418)),
         1,
         {"Le serveur a répondu 418.", false, seconds(4)}},
        {std::make_exception_ptr(StorageError::insufficientSpace(10'000'000, 50'000'000)),
         1,
         {"Espace disque insuffisant.", true, seconds(0)}},
        {std::make_exception_ptr(StorageError::rootUnavailable()),
         1,
         {"Le dossier de la bibliothèque est indisponible.", true, seconds(0)}},
        // Anything else is worded by its French description, never a developer's text, and given up
        // at the fourth attempt.
        {std::make_exception_ptr(StorageError::notManaged()),
         3,
         {StorageError::notManaged().localizedDescription(), false, seconds(16)}},
        {std::make_exception_ptr(APIError::invalidResponse()),
         4,
         {APIError::invalidResponse().localizedDescription(), true, seconds(0)}},
        {std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "pwrite")),
         1,
         {"Espace disque insuffisant.", false, seconds(4)}},
        {std::make_exception_ptr(std::runtime_error("short read")),
         1,
         {"Une erreur inattendue est survenue.", false, seconds(4)}},
        {std::make_exception_ptr(42), 4, {"Une erreur inattendue est survenue.", true, seconds(0)}},
    };
    for (const auto& row : rows) {
        const DownloadFailureVerdict verdict = DownloadFailureVerdict::of(row.error, row.attempts);
        // The fields are printed one by one, so that a failing row shows which of them differs;
        // the expected message and the attempt number identify the row.
        EXPECT_EQ(verdict, row.expected)
            << row.expected.message << " at attempt " << row.attempts << ": got " << verdict.message << ", "
            << verdict.givenUp << ", " << verdict.retryAfter.count();
    }
}

} // namespace
} // namespace lyrelle
