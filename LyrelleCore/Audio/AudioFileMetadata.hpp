#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle {

// What an audio file on this computer says about itself: its common tags, the pictures it embeds and
// its duration.
struct AudioFileMetadata {
    // Empty when the file has no such tag, or an empty one.
    std::string title{};
    std::string artist{};
    std::string album{};
    // The encoded images, in the file's order.
    std::vector<std::string> pictures{};
    // Truncated to the millisecond; 0 when the file reports none.
    std::int64_t durationMs = 0;

    // Reads the tags with TagLib, and the duration from the sample frames it counts (FLAC, WAV,
    // AIFF); a format TagLib does not know, and the duration of the others, come from the decoder.
    // None when neither can read the file. Never throws.
    //
    // Threading: blocks on the file; any thread.
    static std::optional<AudioFileMetadata> read(const std::filesystem::path& file);

    friend bool operator==(const AudioFileMetadata&, const AudioFileMetadata&) = default;
};

} // namespace lyrelle
