/*
 * Chooses the French message for a failed library move by rethrowing the stored exception and
 * looking at its type. Two StorageError cases have a text of their own; other cases and other
 * exceptions fall through to the general line, which ends with the failure's description.
 */
#include "Model/LibraryMoveFailureText.hpp"

#include "Base/ErrorText.hpp"
#include "Library/Format.hpp"
#include "Storage/StorageError.hpp"

namespace lyrelle {
namespace {

QString fromUTF8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// `failure` must hold an exception: rethrowing a null pointer is undefined behaviour.
QString libraryMoveFailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const StorageError& error) {
        if (error.errorCase() == StorageError::Case::insufficientSpace) {
            return QStringLiteral("Espace insuffisant : ") + fromUTF8(Format::bytes(error.needed())) +
                   QStringLiteral(" nécessaires, ") + fromUTF8(Format::bytes(error.free())) +
                   QStringLiteral(" libres.");
        }
        if (error.errorCase() == StorageError::Case::destinationNotEmpty) {
            return QStringLiteral("Ce dossier contient déjà des fichiers. Choisissez un dossier vide.");
        }
    } catch (...) {
    }
    return QStringLiteral("Le déplacement a échoué ; rien n’a été supprimé. ") +
           fromUTF8(localizedDescription(failure));
}

} // namespace lyrelle
