/*
 * Converts the saved play queue to JSON text and back. Reading goes from text to a parsed value to
 * fields, and the first key that is missing or mistyped throws, so no partly filled snapshot is
 * returned.
 */
#include "Audio/PlaybackSnapshot.hpp"

#include <limits>

namespace lyrelle {
namespace {

// The index must be written as a JSON integer: 1.0 is as unreadable as "1".
std::int64_t strictInteger(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) {
        throw JsonError(std::string(key), "expected integer");
    }
    // Non-negative numbers parse as unsigned, so one above the signed maximum must be refused
    // before the conversion: 9223372036854775808 would otherwise come out negative.
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw JsonError(std::string(key), "integer out of range");
    }
    return found->get<std::int64_t>();
}

} // namespace

Json PlaybackSnapshot::toJson() const {
    return Json{{"trackIDs", trackIDs},
                {"index", index},
                {"position", position},
                {"shuffle", shuffle},
                {"repeatMode", repeatMode}};
}

std::string PlaybackSnapshot::text() const {
    return toJson().dump();
}

PlaybackSnapshot PlaybackSnapshot::fromJson(const Json& value) {
    if (!value.is_object()) {
        throw JsonError("", "expected object");
    }
    PlaybackSnapshot snapshot;
    snapshot.trackIDs = json::required<std::vector<std::string>>(value, "trackIDs");
    // Only the number itself is checked, not its place in trackIDs: -1 or an index past the end is
    // returned as read.
    snapshot.index = strictInteger(value, "index");
    snapshot.position = json::required<double>(value, "position");
    snapshot.shuffle = json::required<bool>(value, "shuffle");
    snapshot.repeatMode = json::required<std::string>(value, "repeatMode");
    return snapshot;
}

PlaybackSnapshot PlaybackSnapshot::fromText(std::string_view text) {
    return fromJson(json::parse(text));
}

} // namespace lyrelle
