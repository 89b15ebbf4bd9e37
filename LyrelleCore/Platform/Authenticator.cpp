/*
 * Gives each kind of security key failure two texts: a short English one for the error's
 * description and a French sentence for the user. Both switches name every kind and have no
 * default, so a compiler that checks switches can point out a kind added later; `failed` leaves
 * the switch for the general text after it.
 */
#include "Platform/Authenticator.hpp"

namespace lyrelle {
namespace {

std::string describe(AuthenticatorError::Kind kind) {
    using Kind = AuthenticatorError::Kind;
    switch (kind) {
    case Kind::noKey:
        return "no security key";
    case Kind::pinRequired:
        return "PIN required";
    case Kind::pinInvalid:
        return "PIN invalid";
    case Kind::pinBlocked:
        return "PIN blocked";
    case Kind::pinNotSet:
        return "PIN not set";
    case Kind::cancelled:
        return "cancelled";
    case Kind::noCredentials:
        return "no credentials";
    case Kind::timedOut:
        return "timed out";
    case Kind::unsupported:
        return "unsupported key";
    case Kind::failed:
        break;
    }
    return "failed";
}

} // namespace

// An empty detail adds no brackets: pinInvalid alone reads "security key: PIN invalid", while
// unsupported with a detail reads "security key: unsupported key (not a FIDO2 key)".
AuthenticatorError::AuthenticatorError(Kind kind, std::string detail)
    : Error("security key: " + describe(kind) + (detail.empty() ? "" : " (" + detail + ")")), kind_(kind) {}

// Depends on the kind alone; the detail stays in the English description and is not shown here.
std::string AuthenticatorError::localizedDescription() const {
    switch (kind_) {
    case Kind::noKey:
        return "Aucune clé de sécurité n’est branchée.";
    case Kind::pinRequired:
        return "La clé de sécurité demande son code PIN.";
    case Kind::pinInvalid:
        return "Le code PIN est incorrect.";
    case Kind::pinBlocked:
        return "La clé de sécurité est bloquée après trop de codes PIN erronés.";
    case Kind::pinNotSet:
        return "Cette clé de sécurité n’a pas de code PIN : définissez-en un pour vous connecter.";
    case Kind::cancelled:
        return "La demande a été annulée.";
    case Kind::noCredentials:
        return "Cette clé de sécurité ne contient aucune clé d’accès pour ce serveur.";
    case Kind::timedOut:
        return "La clé de sécurité n’a pas été touchée à temps.";
    case Kind::unsupported:
        return "Cette clé de sécurité ne prend pas en charge les clés d’accès.";
    case Kind::failed:
        break;
    }
    return "La clé de sécurité n’a pas répondu correctement.";
}

} // namespace lyrelle
