/*
 * Builds a complete WAV file byte by byte, a 44-byte header followed by the samples, and wraps it
 * in an in-memory source.
 */
#include "Support/MemoryWave.hpp"

#include "Support/TestByteSources.hpp"

#include <cmath>
#include <vector>

namespace lyrelle::test {

std::shared_ptr<ByteSource> memoryWave(std::uint32_t rate, std::uint32_t frames,
                                       const std::function<StereoLevels(std::uint32_t frame)>& levels) {
    std::vector<std::uint8_t> bytes;
    const auto put = [&](std::uint32_t value, int size) {
        // Lowest byte first, as RIFF requires.
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    const auto tag = [&](const char* text) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(text[i]));
        }
    };
    const auto sample = [](double level) {
        // Level 1 gives 32767 and -1 gives -32767; going through the signed type keeps the two's
        // complement bits.
        return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(level * 32767)));
    };
    tag("RIFF");
    // Counts what follows this field: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the data header
    // and 4 per frame.
    put(36 + frames * 4, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(2, 2);
    put(rate, 4);
    put(rate * 4, 4);
    put(4, 2);
    put(16, 2);
    tag("data");
    put(frames * 4, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const StereoLevels frame = levels(i);
        put(sample(frame.left), 2);
        put(sample(frame.right), 2);
    }
    return std::make_shared<MemorySource>(std::move(bytes));
}

} // namespace lyrelle::test
