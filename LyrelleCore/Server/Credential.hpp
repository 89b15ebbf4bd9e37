#pragma once

#include "Base/Json.hpp"
#include "Base/Timestamp.hpp"
#include "Server/Account.hpp"

#include <optional>
#include <string>

namespace lyrelle {

// What the application needs to act for a signed-in user.
//
// The stored form is one JSON object: "serverURL", "sessionToken", "csrfToken" (strings), "account"
// (the Account's object) and, only when known, "expiresAt" as seconds since 2001-01-01T00:00:00Z.
// Reading ignores unknown keys; a missing key, a wrong type or a server URL that is not an absolute
// URL fails with JsonError. The tokens are secret: no error text or log ever shows them.
struct Credential {
    std::string serverURL;
    std::string sessionToken;
    // Empty right after a passkey sign-in, until the session check fills it.
    std::string csrfToken;
    Account account;
    std::optional<Timestamp> expiresAt;

    Json toJson() const;
    static Credential fromJson(const Json& json);

    bool operator==(const Credential&) const = default;
};

} // namespace lyrelle
