/*
 * Turns the JSON health report into nested value structs, with one fromJson for each kind of JSON
 * object. ServerHealth::fromJson is the entry point and asks for its five sections by type; the
 * storage and backup sections in turn hold types of their own, Kind and Last. Each call builds a
 * new value from its argument alone.
 */
#include "Admin/ServerHealth.hpp"

namespace lyrelle {

using json::optional;
using json::required;

ServerHealth::Storage::Kind ServerHealth::Storage::Kind::fromJson(const Json& value) {
    return Kind{
        .kind = required<std::string>(value, "kind"),
        .files = required<std::int64_t>(value, "files"),
        .bytes = required<double>(value, "bytes"),
    };
}

ServerHealth::Storage ServerHealth::Storage::fromJson(const Json& value) {
    // Designated initialisers must follow the order in which the header declares the members, so
    // reordering them there means reordering them here. freeBytes and totalBytes are optionals,
    // which keeps a size that was not given apart from a real 0.
    return Storage{
        .available = required<bool>(value, "available"),
        .freeBytes = optional<double>(value, "freeBytes"),
        .totalBytes = optional<double>(value, "totalBytes"),
        .usedBytes = required<double>(value, "usedBytes"),
        .quotaBytes = required<double>(value, "quotaBytes"),
        .byKind = required<std::vector<Kind>>(value, "byKind"),
    };
}

ServerHealth::Library ServerHealth::Library::fromJson(const Json& value) {
    return Library{
        .tracks = required<std::int64_t>(value, "tracks"),
        .albums = required<std::int64_t>(value, "albums"),
        .artists = required<std::int64_t>(value, "artists"),
        .durationMs = required<double>(value, "durationMs"),
        .renditionsPending = required<std::int64_t>(value, "renditionsPending"),
        .renditionErrors = required<std::int64_t>(value, "renditionErrors"),
    };
}

ServerHealth::Worker ServerHealth::Worker::fromJson(const Json& value) {
    // An empty ageSec is not the same as 0: it means the report gave no age.
    return Worker{
        .ok = required<bool>(value, "ok"),
        .ageSec = optional<std::int64_t>(value, "ageSec"),
    };
}

ServerHealth::Backup::Last ServerHealth::Backup::Last::fromJson(const Json& value) {
    return Last{.at = required<std::string>(value, "at")};
}

ServerHealth::Backup ServerHealth::Backup::fromJson(const Json& value) {
    // The two fields are read independently, so configured can be true while last is still empty.
    return Backup{
        .configured = required<bool>(value, "configured"),
        .last = optional<Last>(value, "last"),
    };
}

ServerHealth::Lyrics ServerHealth::Lyrics::fromJson(const Json& value) {
    return Lyrics{
        .mode = required<std::string>(value, "mode"),
        .configured = required<bool>(value, "configured"),
    };
}

ServerHealth ServerHealth::fromJson(const Json& value) {
    return ServerHealth{
        .storage = required<Storage>(value, "storage"),
        .library = required<Library>(value, "library"),
        .worker = required<Worker>(value, "worker"),
        .backup = required<Backup>(value, "backup"),
        .lyrics = required<Lyrics>(value, "lyrics"),
    };
}

} // namespace lyrelle
