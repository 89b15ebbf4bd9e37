/*
 * Turns a caught exception into French text by rethrowing it and letting the handlers sort it by
 * type. Errors of the core supply their own wording, system errors are chosen by code, and the
 * rest get a general sentence.
 */
#include "Base/ErrorText.hpp"

#include "Base/Error.hpp"

#include <cerrno>
#include <new>
#include <system_error>

namespace lyrelle {
namespace {

std::string systemErrorText(const std::error_code& code) {
    // The errno constants below have meaning only in these two categories; the same number
    // elsewhere could stand for something else.
    if (code.category() != std::generic_category() && code.category() != std::system_category()) {
        return "Une erreur système est survenue.";
    }
    switch (code.value()) {
    case ENOSPC:
    case EDQUOT:
        return "Espace disque insuffisant.";
    case EACCES:
    case EPERM:
        return "Accès refusé.";
    case ENOENT:
        return "Fichier ou dossier introuvable.";
    case EROFS:
        return "Le disque est en lecture seule.";
    case EIO:
        return "Erreur de lecture ou d’écriture sur le disque.";
    case ENAMETOOLONG:
        return "Nom de fichier trop long.";
    default:
        return "Une erreur système est survenue.";
    }
}

} // namespace

std::string localizedDescription(const std::exception_ptr& error) {
    try {
        // Rethrowing recovers the concrete type behind the pointer, which must not be null.
        std::rethrow_exception(error);
    } catch (const Error& known) {
        return known.localizedDescription();
    } catch (const std::system_error& system) {
        return systemErrorText(system.code());
    } catch (const std::bad_alloc&) {
        return "Mémoire insuffisante.";
    } catch (...) {
        return "Une erreur inattendue est survenue.";
    }
}

} // namespace lyrelle
