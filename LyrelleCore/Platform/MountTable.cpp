/*
 * Finds the mount that holds a path by scanning the text of the kernel's mount table line by line,
 * and undoes the escapes of that table and of udev's label names. holding() splits each line into
 * fields, decodes the mount point, keeps it if its components lead the path, and returns the
 * deepest match. Malformed lines are skipped.
 */
#include "Platform/MountTable.hpp"

#include <charconv>
#include <vector>

namespace lyrelle::MountTable {
namespace {

// The views point into `line`'s text and live no longer than it. Two blanks in a row give an empty
// field; a blank at the end gives none.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> result;
    while (!line.empty()) {
        const std::size_t end = line.find(' ');
        result.push_back(line.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        line.remove_prefix(end + 1);
    }
    return result;
}

// The kernel writes a blank, tab, line break or backslash of a path as a backslash and three octal
// digits ("\040").
std::string decodeOctal(std::string_view field) {
    std::string result;
    for (std::size_t i = 0; i < field.size(); ++i) {
        unsigned value = 0;
        // The end pointer proves that all three characters were octal digits; otherwise the
        // backslash is kept as it is. "\040" gives 32, a blank, and the loop's own step passes the
        // fourth character.
        if (field[i] == '\\' && i + 4 <= field.size() &&
            std::from_chars(field.data() + i + 1, field.data() + i + 4, value, 8).ptr ==
                field.data() + i + 4) {
            result += static_cast<char>(value);
            i += 3;
        } else {
            result += field[i];
        }
    }
    return result;
}

// Whether `point` is `path` itself or one of its ancestors, component by component.
bool holds(const std::filesystem::path& point, const std::filesystem::path& path) {
    auto inner = path.begin();
    for (auto part = point.begin(); part != point.end(); ++part, ++inner) {
        if (part->empty()) {
            continue; // a trailing separator
        }
        if (inner == path.end() || *inner != *part) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<Mount> holding(std::string_view mountinfo, const std::filesystem::path& path) {
    std::optional<Mount> best;
    std::size_t bestDepth = 0;
    while (!mountinfo.empty()) {
        const std::size_t end = mountinfo.find('\n');
        const std::string_view line = mountinfo.substr(0, end);
        mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);

        // "id parent major:minor root point options [optional fields] - type source super-options"
        const std::vector<std::string_view> parts = fields(line);
        // Optional fields vary in number, so the "-" is searched from index 6, the first place it
        // can stand. With no optional fields the source is field 8.
        std::size_t separator = 6;
        while (separator < parts.size() && parts[separator] != "-") {
            ++separator;
        }
        if (parts.size() < 5 || separator + 2 >= parts.size()) {
            continue;
        }
        const std::filesystem::path point = decodeOctal(parts[4]);
        if (!point.is_absolute() || !holds(point, path)) {
            continue;
        }
        // The root counts as a component: for "/mnt/music", "/" has depth 1 and "/mnt" depth 2, so
        // "/mnt" wins.
        const auto depth = static_cast<std::size_t>(std::distance(point.begin(), point.end()));
        if (!best || depth >= bestDepth) {
            best = Mount{point, decodeOctal(parts[separator + 2])};
            bestDepth = depth;
        }
    }
    return best;
}

std::string decodeLabel(std::string_view name) {
    std::string result;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned value = 0;
        // Both hexadecimal digits must parse, so "\x20" becomes a blank while "\x2" at the end of
        // a name stays as written.
        if (name.substr(i, 2) == "\\x" && i + 4 <= name.size() &&
            std::from_chars(name.data() + i + 2, name.data() + i + 4, value, 16).ptr == name.data() + i + 4) {
            result += static_cast<char>(value);
            i += 3;
        } else {
            result += name[i];
        }
    }
    return result;
}

} // namespace lyrelle::MountTable
