#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lyrelle {

// The base of a file name made from two server ids (a track id and an asset id or cache key): each
// through fileSafeId, joined by ".". None when an id is empty, or when the name would pass
// PathGuard::maxComponentBytes, which keeps room for the suffixes appended to it (".part",
// ".ranges", a temporary file's): such ids cannot name a file, and the file is treated as absent.
std::optional<std::string> idFileName(std::string_view first, std::string_view second);

} // namespace lyrelle
