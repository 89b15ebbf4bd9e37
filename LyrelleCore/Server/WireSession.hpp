#pragma once

#include "Base/Json.hpp"

#include <optional>
#include <string>

namespace lyrelle {

// The answer to "auth/session": whether the session cookie is valid, and with whom.
struct WireSession {
    // The signed-in account, with the fields of Account.
    struct User {
        std::string id;
        std::string email;
        std::string displayName;
        std::string role; // "admin" or "listener"
        bool isOwner = false;

        static User fromJson(const Json& value);
    };

    bool authenticated = false;
    std::optional<std::string> csrfToken;
    std::optional<User> user;

    static WireSession fromJson(const Json& value);
};

} // namespace lyrelle
