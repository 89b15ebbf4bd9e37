/*
 * Decodes the two pairing answers: the start answer needs all five of its keys, the poll answer
 * only its status.
 */
#include "Server/WireDevicePairing.hpp"

namespace lyrelle {

using json::optional;
using json::required;

WireDeviceStart WireDeviceStart::fromJson(const Json& value) {
    return WireDeviceStart{
        .deviceCode = required<std::string>(value, "deviceCode"),
        .userCode = required<std::string>(value, "userCode"),
        .verificationUrl = required<std::string>(value, "verificationUrl"),
        .expiresIn = required<std::int64_t>(value, "expiresIn"),
        .interval = required<std::int64_t>(value, "interval"),
    };
}

// A body with nothing but a status decodes, leaving the other three empty. Each is read
// independently of the status and of the others, so a caller has to test every optional it uses.
WireDevicePoll WireDevicePoll::fromJson(const Json& value) {
    return WireDevicePoll{
        .status = required<std::string>(value, "status"),
        .sessionToken = optional<std::string>(value, "sessionToken"),
        .csrfToken = optional<std::string>(value, "csrfToken"),
        .expiresAt = optional<Timestamp>(value, "expiresAt"),
    };
}

} // namespace lyrelle
