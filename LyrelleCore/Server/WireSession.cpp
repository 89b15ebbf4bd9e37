/*
 * Decodes the session answer, with the account as a nested object that has its own decoder.
 */
#include "Server/WireSession.hpp"

namespace lyrelle {

using json::optional;
using json::required;

// Once a user object is present, all five keys are needed; the role is kept as text, unchecked.
WireSession::User WireSession::User::fromJson(const Json& value) {
    return User{
        .id = required<std::string>(value, "id"),
        .email = required<std::string>(value, "email"),
        .displayName = required<std::string>(value, "displayName"),
        .role = required<std::string>(value, "role"),
        .isOwner = required<bool>(value, "isOwner"),
    };
}

// A signed-out body such as {"authenticated":false} decodes, with neither token nor user.
WireSession WireSession::fromJson(const Json& value) {
    return WireSession{
        .authenticated = required<bool>(value, "authenticated"),
        .csrfToken = optional<std::string>(value, "csrfToken"),
        .user = optional<User>(value, "user"),
    };
}

} // namespace lyrelle
