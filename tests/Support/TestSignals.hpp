#pragma once

#include <span>
#include <vector>

namespace lyrelle::test {

// Deterministic planar test signals (one vector of samples per channel) for measuring audio code.
using Planes = std::vector<std::vector<float>>;

// A sine of the given frequency and peak amplitude, the same in every channel.
Planes sine(double frequency, double amplitude, int sampleRate, int channels, double seconds);

// Pink-like noise (white noise through a -3 dB/octave filter) scaled to the given RMS level in dBFS;
// each channel has its own seeded noise.
Planes pinkNoise(double rmsDBFS, int sampleRate, int channels, double seconds);

// Programme-like material whose integrated loudness depends on the gates: loud passages of chords
// with a beat, silences, and quiet passages far enough below to be cut by the relative gate.
Planes programme(int sampleRate, int channels);

// How well samples at `rate` match a sine of `frequency` that has phase 0 at second 0, the first
// sample standing at `startSeconds`: the sine's amplitude, how late the samples are (within half a
// period) and the RMS of what is left besides.
struct SineFit {
    double amplitude = 0;
    double lateSeconds = 0;
    double residual = 0;
};
SineFit fitSine(std::span<const float> samples, double rate, double frequency, double startSeconds);

// A logarithmic sweep from 20 Hz to 20 kHz (or near the Nyquist frequency, if lower) at -6 dBFS.
Planes sweep(int sampleRate, int channels, double seconds);

} // namespace lyrelle::test
