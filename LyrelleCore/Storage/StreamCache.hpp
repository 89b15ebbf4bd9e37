#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Names of the stream cache's files. A cached copy is named by the track id, ".", a key (the asset id
// for an original, "compat-" and the asset id or "na" for a rendition) and a suffix, the ids through
// fileSafeId. ProgressiveHTTPSource writes the three files; a copy is complete when its ".done" and
// ".audio" files both exist. Any file may vanish at any moment (trimming, clearing).
// Functions that return a name give none when the ids cannot name a file (IdFileName); callers then
// treat the copy as absent. Thread-safe; only completeFile touches the file system.
namespace lyrelle::StreamCache {

inline constexpr std::string_view audioSuffix = ".audio";
inline constexpr std::string_view rangesSuffix = ".ranges";
inline constexpr std::string_view doneSuffix = ".done";

std::optional<std::filesystem::path> fileURL(const std::filesystem::path& folder, std::string_view trackID,
                                             std::string_view key, std::string_view suffix);
std::optional<std::filesystem::path> audioURL(const std::filesystem::path& folder, std::string_view trackID,
                                              std::string_view key);
std::optional<std::filesystem::path> rangesURL(const std::filesystem::path& folder, std::string_view trackID,
                                               std::string_view key);
std::optional<std::filesystem::path> doneURL(const std::filesystem::path& folder, std::string_view trackID,
                                             std::string_view key);

// The ".audio" file of a complete copy; none when its ".done" or its ".audio" file is missing.
// Sizes are not compared.
std::optional<std::filesystem::path> completeFile(const std::filesystem::path& folder,
                                                  std::string_view trackID, std::string_view key);

} // namespace lyrelle::StreamCache
