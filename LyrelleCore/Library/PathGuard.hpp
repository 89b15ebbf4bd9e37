#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// The rules that keep the application from touching files outside the library folder it manages,
// and the sanitising of names before they become file or folder names.
// No shared state; every function may run on any thread.
namespace lyrelle::PathGuard {

// A managed library folder holds markerDirectory / markerFile.
inline constexpr std::string_view markerDirectory = ".lyrelle";
inline constexpr std::string_view markerFile = "library.json";

// Linux file systems limit a name to 255 bytes; callers append a year and an extension.
inline constexpr std::size_t maxComponentBytes = 200;

// True when anything exists at root / markerDirectory / markerFile (symbolic links followed).
bool hasMarker(const std::filesystem::path& root);

// `path` made absolute, then walked component by component as the kernel does: every existing
// component is resolved with realpath(3) before the next one applies, so "link/.." is the parent of
// where the link leads; "." and a trailing separator go, and a component that does not exist yet is
// kept as a name (a ".." after it removes it). A dangling link is followed to where it points, so a
// name created through it is judged by its real place.
std::filesystem::path resolved(const std::filesystem::path& path);

// True when `path`, resolved, lies strictly below `root`, resolved: root's components are a proper
// prefix of the path's, compared case-sensitively. A folder is not inside itself.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& root);

// hasMarker(root) and then isInside(path, root).
bool mayDelete(const std::filesystem::path& path, const std::filesystem::path& root);

// One path component made from `name` (UTF-8), never a path, ".", ".." or a text holding NUL:
// NFC; "/", ":" and "\" become "-", also under combining marks; a character holding a control
// (below U+0020, or U+007F) becomes a space; trimmed; leading dots and trailing dots and spaces
// removed, marks they carry included; cut to `maxLength` user-perceived characters and to
// maxComponentBytes bytes at a character boundary, then trimmed of white space again. An empty
// result gives `fallback` unchanged.
std::string safeComponent(std::string_view name, std::string_view fallback, int maxLength);

} // namespace lyrelle::PathGuard
