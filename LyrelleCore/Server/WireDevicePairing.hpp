#pragma once

#include "Base/Json.hpp"
#include "Base/Timestamp.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace lyrelle {

// The two answers of pairing this computer from a browser.

// Answer to "auth/device/start".
struct WireDeviceStart {
    std::string deviceCode; // what the app polls with
    std::string userCode;   // what the user types in the browser
    std::string verificationUrl;
    std::int64_t expiresIn = 0; // seconds until the pairing expires
    std::int64_t interval = 0;  // seconds between polls

    static WireDeviceStart fromJson(const Json& value);

    bool operator==(const WireDeviceStart&) const = default;
};

// Answer to one "auth/device/poll". The tokens come only once the pairing is approved.
struct WireDevicePoll {
    std::string status; // as the server names it
    std::optional<std::string> sessionToken;
    std::optional<std::string> csrfToken;
    std::optional<Timestamp> expiresAt;

    static WireDevicePoll fromJson(const Json& value);
};

} // namespace lyrelle
