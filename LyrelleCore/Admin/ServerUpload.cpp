/*
 * Reads one upload's state from JSON and tells from its status text whether the server has
 * finished with it.
 */
#include "Admin/ServerUpload.hpp"

namespace lyrelle {

using json::optional;
using json::required;

bool ServerUpload::isTerminal() const {
    // These are exact, case-sensitive matches: other text, such as "uploading", "Ready" or the
    // empty default, counts as still in progress, so a new final status must be added here.
    return status == "ready" || status == "error" || status == "duplicate" || status == "cancelled";
}

ServerUpload ServerUpload::fromJson(const Json& value) {
    return ServerUpload{
        .id = required<std::string>(value, "id"),
        .filename = required<std::string>(value, "filename"),
        .sizeBytes = required<double>(value, "sizeBytes"),
        .receivedBytes = required<double>(value, "receivedBytes"),
        .status = required<std::string>(value, "status"),
        .errorCode = optional<std::string>(value, "errorCode"),
        .errorDetail = optional<std::string>(value, "errorDetail"),
        .trackId = optional<std::string>(value, "trackId"),
        .duplicateOf = optional<std::string>(value, "duplicateOf"),
        .trackTitle = optional<std::string>(value, "trackTitle"),
        .updatedAt = required<Timestamp>(value, "updatedAt"),
    };
}

} // namespace lyrelle
