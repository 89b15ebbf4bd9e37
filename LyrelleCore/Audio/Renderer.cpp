#include "Audio/Renderer.hpp"

#include "Audio/FiniteSample.hpp"
#include "Audio/RealtimeScope.hpp"

#include <algorithm>

namespace lyrelle {

Renderer::Renderer(double sampleRate) : equaliser_(sampleRate), sampleRate_(sampleRate) {}

void Renderer::setMainVolume(float volume) {
    mainVolume_.store(std::clamp(volume, 0.0F, 1.0F), std::memory_order_relaxed);
}

void Renderer::configureEqualiser(const EqualiserSettings& settings) {
    equaliserSettings_ = settings;
    equaliser_.configure(settings, sampleRate_);
}

void Renderer::setSampleRate(double sampleRate) {
    sampleRate_ = sampleRate;
    equaliser_.configure(equaliserSettings_, sampleRate_);
}

bool Renderer::waitForCompletions(std::chrono::milliseconds timeout) {
    if (!completions_.try_acquire_for(timeout)) {
        return false;
    }
    completionsPosted_.store(false, std::memory_order_release);
    return true;
}

void Renderer::render(float* left, float* right, std::uint32_t frames) noexcept {
    const RealtimeScope scope;
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t chunk = std::min(frames - done, Equaliser::maxFrames);
        renderChunk(left + done, right + done, chunk);
        done += chunk;
    }
}

void Renderer::renderChunk(float* left, float* right, std::uint32_t frames) noexcept {
    std::fill_n(left, frames, 0.0F);
    std::fill_n(right, frames, 0.0F);

    // A deck that waits for the other one renders after it, to start on the frame where it ended.
    const bool firstFollows = decks_[0].startModeForRender() == DeckPlayer::StartMode::afterOtherDeck;
    DeckPlayer& leader = firstFollows ? decks_[1] : decks_[0];
    DeckPlayer& follower = firstFollows ? decks_[0] : decks_[1];
    const std::optional<std::uint32_t> leaderStart =
        follower.hasEnded() ? std::optional<std::uint32_t>(0) : std::nullopt;
    const auto led = leader.render(left, right, frames, leaderStart);
    const auto followerStart =
        leader.hasEnded() && !led.endedAt ? std::optional<std::uint32_t>(0) : led.endedAt;
    const auto followed = follower.render(left, right, frames, followerStart);

    if ((led.returnedBuffers || followed.returnedBuffers) &&
        !completionsPosted_.exchange(true, std::memory_order_acq_rel)) {
        completions_.release();
    }

    equaliser_.process(left, right, frames);

    const float target = mainVolume_.load(std::memory_order_relaxed);
    const float from = currentMainVolume_;
    currentMainVolume_ = target;
    // Each deck's samples are finite as they enter, but two decks summed in a crossfade, or a deck's
    // gain, can still leave the float range: nothing that is not finite reaches the output. A volume
    // that holds has no step, and is applied exactly.
    const float step = (target - from) / static_cast<float>(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float gain = from + step * static_cast<float>(i + 1);
        left[i] = finiteOrSilence(left[i] * gain);
        right[i] = finiteOrSilence(right[i] * gain);
    }
}

} // namespace lyrelle
