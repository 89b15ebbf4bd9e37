#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace lyrelle::test {

// One-bit audio files written from a signal: a second-order delta-sigma modulator turns
// `level(channel, bit)` (in -1 ... 1, kept within about ±0.5 for a stable loop) into `bits` one-bit
// samples per channel (a multiple of 8) at `bitRate` (2,822,400 for DSD64).
using DSDLevel = std::function<double(int channel, std::int64_t bit)>;

// DSF: the "DSD ", "fmt " and "data" chunks, least significant bit first, blocks of 4096 bytes per
// channel, the last one padded.
void writeDSF(const std::filesystem::path& path, int bitRate, int channels, std::int64_t bits,
              const DSDLevel& level);

// DSDIFF: an uncompressed "FRM8" form with its version, its sound properties and the "DSD " chunk,
// channels interleaved byte by byte, most significant bit first.
void writeDFF(const std::filesystem::path& path, int bitRate, int channels, std::int64_t bits,
              const DSDLevel& level);

} // namespace lyrelle::test
