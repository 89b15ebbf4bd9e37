#pragma once

#include "Base/Json.hpp"
#include "Base/Timestamp.hpp"

#include <optional>
#include <string>

namespace lyrelle {

// One upload as the server tracks it: how many of its bytes arrived, and once the server has
// analysed the file, the outcome ("ready", "error", "duplicate" or "cancelled") with its reasons.
struct ServerUpload {
    std::string id;
    std::string filename;
    double sizeBytes = 0;
    double receivedBytes = 0;
    // "uploading" while the server still expects bytes; then the analysis' own statuses.
    std::string status;
    std::optional<std::string> errorCode;
    std::optional<std::string> errorDetail;
    std::optional<std::string> trackId;
    std::optional<std::string> duplicateOf;
    std::optional<std::string> trackTitle;
    Timestamp updatedAt;

    // True once the server's analysis has ended, whatever its outcome.
    bool isTerminal() const;

    static ServerUpload fromJson(const Json& value);
    friend bool operator==(const ServerUpload&, const ServerUpload&) = default;
};

} // namespace lyrelle
