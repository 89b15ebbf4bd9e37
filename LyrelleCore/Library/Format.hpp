#pragma once

#include "Library/Track.hpp"

#include <chrono>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

// The display texts every view shows, in French. Numbers are written without the process locale
// (which the application sets to the user's), so the texts are the same under any locale.
// Pure functions; thread-safe.
namespace lyrelle::Format {

// "m:ss", or "h:mm:ss" from one hour on, of the floor of `seconds`; "–:––" when it is not finite.
// Negative values read "0:00".
std::string duration(double seconds);
std::string duration(std::chrono::milliseconds length);
// An integer would silently read as seconds; milliseconds must say so through their type.
template <std::integral T> std::string duration(T) = delete;

// "N min" (at least 1) below one hour, else "H h M min".
std::string longDuration(std::int64_t milliseconds);

// File sizes in units of 1000: "Ko" without decimals, "Mo" with up to one, "Go" and "To" with up
// to two (trailing zeros dropped), a decimal comma and a no-break space before the unit; the
// largest unit under which the rounded figure stays below 1000. 0 reads "Zéro Ko"; any other count
// reads at least "1 Ko"; a negative count reads as 0.
std::string bytes(std::int64_t count);

// "FLAC", "ALAC", "MP3", "AAC", "Vorbis", "Opus", "AIFF"/"WAV" for PCM by container, "DSD",
// otherwise the codec upper-cased.
std::string codecName(std::string_view codec, std::string_view container);

// "44,1 kHz", "48 kHz".
std::string sampleRate(std::int64_t hertz);

bool isLossless(const Track& track);
// Lossless, and more than 16 bits or more than 48 kHz.
bool isHiRes(const Track& track);
// "FLAC · 24 bits / 96 kHz", "MP3 · 320 kb/s", or the codec name alone.
std::string quality(const Track& track);

} // namespace lyrelle::Format
