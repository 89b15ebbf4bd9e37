#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Reading the kernel's table of mounts (/proc/self/mountinfo) and udev's names of labelled file
// systems (/dev/disk/by-label). Pure functions; thread-safe.
namespace lyrelle::MountTable {

struct Mount {
    std::filesystem::path point;
    // What is mounted there: a device path ("/dev/sdb1") or a pseudo name ("tmpfs", "overlay").
    std::string source;

    bool operator==(const Mount&) const = default;
};

// The mount of `mountinfo` (the text of /proc/self/mountinfo) that holds `path` (absolute, symbolic
// links resolved): the one whose mount point is the longest component prefix of it; among mounts on
// one point the last line wins, as a later mount hides an earlier one. None when no line applies.
std::optional<Mount> holding(std::string_view mountinfo, const std::filesystem::path& path);

// A link name under /dev/disk/by-label as the label it stands for: udev writes the bytes it does
// not keep in a name ("/", blanks, ...) as "\xNN".
std::string decodeLabel(std::string_view name);

} // namespace lyrelle::MountTable
