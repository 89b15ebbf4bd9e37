#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle::test {

// Tags to write into an audio fixture; an absent one is not written, an empty one is written empty.
struct AudioTags {
    std::optional<std::string> title{};
    std::optional<std::string> artist{};
    std::optional<std::string> album{};
    // Encoded images, embedded in this order.
    std::vector<std::string> pictures{};
};

// Writes `tags` into the FLAC, MP3, WAV, AIFF or MP4 file at `file` through TagLib, replacing its
// pictures; throws when TagLib cannot save the file.
void writeAudioTags(const std::filesystem::path& file, const AudioTags& tags);

} // namespace lyrelle::test
