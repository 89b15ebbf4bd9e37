/*
 * Gives a passkey failure two texts: an English message fixed at construction for the Error base,
 * and a description built from the kept kind and detail on each call.
 */
#include "Model/PasskeyFailure.hpp"

namespace lyrelle {
namespace {

std::string describe(PasskeyFailure::Kind kind, const std::string& detail) {
    switch (kind) {
    case PasskeyFailure::Kind::failed:
        return "passkey failed: " + detail;
    case PasskeyFailure::Kind::cancelled:
        return "passkey cancelled";
    case PasskeyFailure::Kind::notAssociated:
        return "passkey relying party not associated: " + detail;
    }
    return "passkey failed";
}

} // namespace

// The base is initialised before the members, so describe reads detail before it is moved from.
PasskeyFailure::PasskeyFailure(Kind kind, std::string detail)
    : Error(describe(kind, detail)), kind_(kind), detail_(std::move(detail)) {}

std::string PasskeyFailure::localizedDescription() const {
    switch (kind_) {
    case Kind::failed:
        return detail_;
    case Kind::cancelled:
        return "La demande a été annulée.";
    case Kind::notAssociated:
        return "Les clés d’accès de " + detail_ + " ne peuvent pas servir pour ce serveur.";
    }
    return detail_;
}

} // namespace lyrelle
