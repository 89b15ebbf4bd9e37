/*
 * Drains one directory stream entry by entry, with errno as the only sign that tells a complete
 * listing from one cut short.
 */
#include "Storage/Directory.hpp"

#include <cerrno>
#include <string_view>

namespace lyrelle {

dirent* nextEntry(DIR* stream) {
    while (true) {
        // At the end readdir leaves errno untouched, so a value left over from earlier work would
        // look like a read error.
        errno = 0;
        dirent* entry = ::readdir(stream);
        if (!entry) {
            return nullptr;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            return entry;
        }
    }
}

std::optional<std::vector<std::string>> folderNames(const std::filesystem::path& folder) {
    const Directory stream(::opendir(folder.c_str()));
    if (!stream) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = nextEntry(stream.get())) {
        names.emplace_back(entry->d_name);
    }
    if (errno != 0) {
        return std::nullopt;
    }
    return names;
}

} // namespace lyrelle
