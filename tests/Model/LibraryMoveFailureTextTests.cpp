/*
 * Checks the French text that libraryMoveFailureText gives for a failed library move. A table
 * pairs exceptions, held as exception_ptr, with the whole message expected, so a change of
 * wording, punctuation or spacing fails the test.
 */
#include "Model/LibraryMoveFailureText.hpp"
#include "Storage/LibraryMoveError.hpp"
#include "Storage/StorageError.hpp"

#include <gtest/gtest.h>
#include <system_error>

namespace lyrelle {
namespace {

TEST(LibraryMoveFailureText, NamesEachFailureInFrench) {
    // Four rows begin with this reassurance. Lack of space found by StorageError and a folder that
    // is not empty go without it, while ENOSPC from the system carries it.
    const QString nothingLost = QStringLiteral("Le déplacement a échoué ; rien n’a été supprimé. ");
    // Sizes are in decimal units: 1'234'567'890 gives 1,23 Go, where 1024-based units would give
    // 1,15. The space before the unit is non-breaking, and a plain one would not compare equal.
    const std::pair<std::exception_ptr, QString> rows[] = {
        {std::make_exception_ptr(StorageError::insufficientSpace(1'234'567'890, 500'000'000)),
         QStringLiteral("Espace insuffisant : 1,23\u00a0Go nécessaires, 500\u00a0Mo libres.")},
        {std::make_exception_ptr(StorageError::destinationNotEmpty()),
         QStringLiteral("Ce dossier contient déjà des fichiers. Choisissez un dossier vide.")},
        {std::make_exception_ptr(StorageError::rootUnavailable()),
         nothingLost + QStringLiteral("Le dossier de la bibliothèque est indisponible.")},
        {std::make_exception_ptr(StorageError::notManaged()),
         nothingLost + QStringLiteral("Ce dossier appartient à une autre bibliothèque.")},
        {std::make_exception_ptr(LibraryMoveError::writeFailed()),
         nothingLost + QStringLiteral("Un fichier n’a pas pu être écrit correctement.")},
        {std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())),
         nothingLost + QStringLiteral("Espace disque insuffisant.")},
    };
    for (const auto& [failure, text] : rows) {
        EXPECT_EQ(libraryMoveFailureText(failure), text);
    }
}

} // namespace
} // namespace lyrelle
