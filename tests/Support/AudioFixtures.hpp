#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lyrelle::test {

// The audio files tests decode, encoded at test time from a deterministic signal so that no audio
// binary is committed. Every format the player opens is here.
enum class FixtureFormat {
    flac16,            // `flac` tool, seek point every second
    flac24,            // `flac` tool, seek point every second
    flac16NoSeekTable, // `flac` tool, no SEEKTABLE block
    flac24NoSeekTable, // `flac` tool, no SEEKTABLE block
    wav16,
    wav24,
    aiff16,
    caf16,   // linear PCM in a CAF file
    alac24,  // ALAC in an MP4 (.m4a) container
    mp3,     // LAME through libavcodec, with the Xing/LAME header carrying encoder delay and padding
    aac,     // AAC-LC in an MP4 (.m4a) container, with the edit list trimming priming and padding
    opus,    // libopus in Ogg (48 kHz and its divisors only), with the header's pre-skip
    vorbis,  // libvorbis in Ogg
    oggFlac, // FLAC in Ogg, through libavcodec
    dsf,     // one-bit audio at 8 times the sample rate, which is the rate it decodes at (sines only)
    dff,     // the same in a DSDIFF file
};

// What the fixture holds: the mixed signal of `fixtureSignal`, or per channel an endless sine at half
// scale (441 Hz times the channel's number), quantised like the mixed one.
enum class FixtureSignal { mixed, sine };

struct FixtureRequest {
    FixtureFormat format = FixtureFormat::flac16;
    int sampleRate = 44100;
    int channels = 2;
    std::int64_t frames = 44100;
    FixtureSignal signal = FixtureSignal::mixed;
    // Sines only: the frame of the endless sine that the file starts at, so that files of consecutive
    // ranges join into one continuous sine.
    std::int64_t firstFrame = 0;
    friend auto operator<=>(const FixtureRequest&, const FixtureRequest&) = default;
};

struct AudioFixture {
    std::filesystem::path path;
    int sampleRate = 0;
    int channels = 0;
    int bitDepth = 0; // bits of the encoded samples; for the lossy formats the 16-bit input
    bool lossless = true;
    // The encoded signal, one vector per channel, as the decoder must give it back: integer samples
    // divided by 2^(bitDepth - 1).
    std::vector<std::vector<float>> samples;

    std::int64_t frames() const { return samples.empty() ? 0 : std::int64_t(samples[0].size()); }
};

// Writes the fixture into folder (named after the format) and returns it with its samples.
AudioFixture makeAudioFixture(const std::filesystem::path& folder, const FixtureRequest& request);

// The same fixture made once per test program, in a folder removed when the program ends.
const AudioFixture& sharedAudioFixture(const FixtureRequest& request);

// The deterministic signal: per channel a sine of its own frequency, seeded noise, a small DC offset
// and a short stretch of silence, quantised to bitDepth bits. Same arguments, same samples.
std::vector<std::vector<std::int32_t>> fixtureSignal(int sampleRate, int channels, std::int64_t frames,
                                                     int bitDepth);

// A readable name for test output ("flac16", "mp3", ...).
std::string fixtureName(FixtureFormat format);

// Runs a program (searched in PATH) with arguments, no shell; throws when it cannot start or fails.
void runTool(const std::vector<std::string>& argv);

} // namespace lyrelle::test
