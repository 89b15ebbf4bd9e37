#pragma once

#include "Audio/AudioEngine.hpp"
#include "Base/Clock.hpp"

#include <cstdint>
#include <vector>

namespace lyrelle::test {

// An offline engine on a fake clock, driven step by step, keeping what it renders (one vector per
// channel) and reading the events it publishes.
class OfflineEngine {
public:
    explicit OfflineEngine(double rate = 44100);

    FakeClock clock;
    AudioEngine engine;
    ChangeStream<EngineEvent>::Subscription subscription = engine.events();
    std::vector<float> left;
    std::vector<float> right;

    // Gives the decode queues a moment until every deck with a track has its audio queued.
    void settle();
    // Renders `frames` frames in blocks of at most `block`, settling before each.
    void renderFrames(std::size_t frames, std::uint32_t block = 4410);
    // Renders one block without waiting for the decks, for a test that holds a deck's bytes back.
    void renderUnsettled(std::uint32_t frames);
    std::vector<EngineEvent> takeEvents();
    void clearOutput();
};

} // namespace lyrelle::test
