#pragma once

#include "Audio/DeckPlayer.hpp"
#include "Audio/Equaliser.hpp"
#include "Platform/RenderSource.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <semaphore>

namespace lyrelle {

// The audio graph: two deck players summed into the pre-mix, the equaliser, then the main volume.
// One render function serves the output stream's process callback and offline rendering alike.
//
// Threading: `render` runs on one real-time thread at a time and never allocates, locks, logs or
// makes a system call other than posting the completion semaphore. The control side (decks' control
// calls, setMainVolume, configureEqualiser) is used by one thread at a time: the engine calls it
// under its lock. `waitForCompletions` is for the one thread that collects returned buffers.
class Renderer final : public RenderSource {
public:
    static constexpr std::size_t deckCount = 2;

    explicit Renderer(double sampleRate);
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Real-time side: writes `frames` frames of the graph's output, every sample finite.
    void render(float* left, float* right, std::uint32_t frames) noexcept override;

    DeckPlayer& deck(std::size_t index) { return decks_[index]; }

    // Clamped to 0 ... 1 here, the one place where a volume reaches the samples.
    void setMainVolume(float volume);
    // The equaliser at the graph's current rate; a rate change re-applies the last settings.
    void configureEqualiser(const EqualiserSettings& settings);
    void setSampleRate(double sampleRate);
    double sampleRate() const { return sampleRate_; }

    // Blocks until a render returned buffers to a deck (or the timeout passes).
    bool waitForCompletions(std::chrono::milliseconds timeout);

private:
    void renderChunk(float* left, float* right, std::uint32_t frames) noexcept;

    std::array<DeckPlayer, deckCount> decks_;
    Equaliser equaliser_;
    double sampleRate_;
    EqualiserSettings equaliserSettings_;
    std::atomic<float> mainVolume_ = 1.0F;
    float currentMainVolume_ = 1.0F;
    std::atomic<bool> completionsPosted_ = false;
    std::binary_semaphore completions_{0};
};

} // namespace lyrelle
