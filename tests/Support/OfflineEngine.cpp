/*
 * Renders an engine block by block into two growing sample vectors. Each block of renderFrames
 * waits first for the decks to be fed, so a test gets whole audio however long decoding takes.
 */
#include "Support/OfflineEngine.hpp"

#include "Support/RealtimeGuard.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace lyrelle::test {

OfflineEngine::OfflineEngine(double rate) : engine(AudioEngine::AudioFormat{rate}, clock) {
    EXPECT_TRUE(realtimeGuardInstalled());
}

void OfflineEngine::settle() {
    // Stops trying after 50 rounds and returns either way; it does not fail the test itself.
    for (int attempt = 0; attempt < 50 && !engine.isFed(); ++attempt) {
    }
}

void OfflineEngine::renderFrames(std::size_t frames, std::uint32_t block) {
    for (std::size_t done = 0; done < frames; done += block) {
        settle();
        // The last block is cut to what is left: 10000 frames in blocks of 4410 render as 4410,
        // 4410 and 1180.
        renderUnsettled(static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - done)));
    }
    settle();
}

void OfflineEngine::renderUnsettled(std::uint32_t frames) {
    const auto rendered = engine.render(frames);
    ASSERT_TRUE(rendered);
    left.insert(left.end(), rendered->channel(0), rendered->channel(0) + rendered->frameLength());
    right.insert(right.end(), rendered->channel(1), rendered->channel(1) + rendered->frameLength());
}

std::vector<EngineEvent> OfflineEngine::takeEvents() {
    settle();
    std::vector<EngineEvent> taken;
    while (auto event = subscription.tryNext()) {
        taken.push_back(*event);
    }
    return taken;
}

void OfflineEngine::clearOutput() {
    left.clear();
    right.clear();
}

} // namespace lyrelle::test
