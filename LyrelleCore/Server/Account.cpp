/*
 * Converts an account to and from its JSON object; a missing or mistyped key makes reading throw,
 * so a half-filled account never comes out.
 */
#include "Server/Account.hpp"

namespace lyrelle {

Json Account::toJson() const {
    return {{"id", id}, {"email", email}, {"displayName", displayName}, {"role", role}, {"isOwner", isOwner}};
}

Account Account::fromJson(const Json& json) {
    return Account{
        .id = json::required<std::string>(json, "id"),
        .email = json::required<std::string>(json, "email"),
        .displayName = json::required<std::string>(json, "displayName"),
        .role = json::required<std::string>(json, "role"),
        .isOwner = json::required<bool>(json, "isOwner"),
    };
}

} // namespace lyrelle
