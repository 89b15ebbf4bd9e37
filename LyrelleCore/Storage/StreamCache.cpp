/*
 * Builds the paths of a cached copy's files and tells whether the copy is complete. The variants
 * for one suffix go through fileURL, and completeFile builds on two of them; nothing is stored
 * between calls.
 */
#include "Storage/StreamCache.hpp"

#include "Storage/IdFileName.hpp"

#include <sys/stat.h>

namespace lyrelle::StreamCache {
namespace fs = std::filesystem;
namespace {

bool fileExists(const fs::path& path) {
    // Anything stat can reach counts, a folder too; an error counts as absent.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

std::optional<fs::path> fileURL(const fs::path& folder, std::string_view trackID, std::string_view key,
                                std::string_view suffix) {
    const auto base = idFileName(trackID, key);
    if (!base) {
        return std::nullopt;
    }
    // Track 12 with key 7 and the audio suffix gives 12.7.audio in the folder.
    return folder / (*base + std::string(suffix));
}

std::optional<fs::path> audioURL(const fs::path& folder, std::string_view trackID, std::string_view key) {
    return fileURL(folder, trackID, key, audioSuffix);
}

std::optional<fs::path> rangesURL(const fs::path& folder, std::string_view trackID, std::string_view key) {
    return fileURL(folder, trackID, key, rangesSuffix);
}

std::optional<fs::path> doneURL(const fs::path& folder, std::string_view trackID, std::string_view key) {
    return fileURL(folder, trackID, key, doneSuffix);
}

std::optional<fs::path> completeFile(const fs::path& folder, std::string_view trackID, std::string_view key) {
    const auto done = doneURL(folder, trackID, key);
    const auto audio = audioURL(folder, trackID, key);
    // The ranges file plays no part here.
    if (!done || !audio || !fileExists(*done) || !fileExists(*audio)) {
        return std::nullopt;
    }
    return audio;
}

} // namespace lyrelle::StreamCache
