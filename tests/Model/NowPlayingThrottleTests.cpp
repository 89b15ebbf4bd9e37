/*
 * Feeds NowPlayingThrottle sequences of playback states and checks whether each one is published,
 * skipped or cleared. The throttle remembers what it last published and estimates where playback
 * should be by now, so a decision depends on the steps before it. That is why the cases are
 * written as ordered scenarios, each run on a throttle of its own.
 */
#include "Model/NowPlayingThrottle.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace lyrelle {
namespace {

using Decision = NowPlayingThrottle::Decision;
// Seconds handed to each decide() call, on which the positions in the table are built. For the
// track stalled at 10, the estimate is compared first and advanced after a skip: the drifts are 0,
// 0.5, 1.0, 1.5 and 2.0. The drift of exactly 1.5 is still skipped and 2.0 publishes.
constexpr double tick = 0.5;

// One call to the throttle and the decision it must return.
struct Step {
    // Empty when no track is current, which leads to one clear after a publication and to skips
    // otherwise.
    std::optional<std::string> trackID;
    bool isPlaying;
    double position;
    // Makes an unchanged track publish as if new, but has no effect when there is no track and
    // none was published.
    bool force;
    Decision expected;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

const std::optional<std::string> a = "a";
const std::optional<std::string> b = "b";
const std::optional<std::string> none = std::nullopt;

// Each scenario starts from a fresh throttle; each step is one tick (or track change) in order.
const Scenario scenarios[] = {
    {"a new track publishes, the same one again does not",
     {{a, true, 0, false, Decision::publishTrack}, {a, true, 0.5, false, Decision::skip}}},
    {"a track change publishes at once",
     {{a, true, 0, false, Decision::publishTrack}, {b, true, 0, false, Decision::publishTrack}}},
    {"a forced update publishes the same track as new",
     {{a, true, 0, false, Decision::publishTrack}, {a, true, 0.5, true, Decision::publishTrack}}},
    // The estimate advances by the tick on each skip: 0, then 0.5.
    {"while playing, a drift of 1.4 s from the estimate is let through",
     {{a, true, 0, false, Decision::publishTrack},
      {a, true, 0.5, false, Decision::skip},
      {a, true, 1.9, false, Decision::skip}}},
    {"while playing, a drift of 1.6 s publishes",
     {{a, true, 0, false, Decision::publishTrack},
      {a, true, 0.5, false, Decision::skip},
      {a, true, 2.1, false, Decision::publish}}},
    {"a stalled track publishes once the estimate ran 1.5 s ahead",
     {{a, true, 10, false, Decision::publishTrack},
      {a, true, 10, false, Decision::skip},
      {a, true, 10, false, Decision::skip},
      {a, true, 10, false, Decision::skip},
      {a, true, 10, false, Decision::skip},
      {a, true, 10, false, Decision::publish}}},
    {"a 10 s seek publishes on the next tick",
     {{a, true, 0, false, Decision::publishTrack}, {a, true, 10, false, Decision::publish}}},
    {"while paused, a move of 0.15 s is let through and the estimate stays",
     {{a, false, 5, false, Decision::publishTrack},
      {a, false, 5.15, false, Decision::skip},
      {a, false, 5.15, false, Decision::skip}}},
    {"while paused, a move of 0.25 s publishes",
     {{a, false, 5, false, Decision::publishTrack}, {a, false, 5.25, false, Decision::publish}}},
    {"pausing and resuming publish",
     {{a, true, 0, false, Decision::publishTrack},
      {a, false, 0.2, false, Decision::publish},
      {a, true, 0.2, false, Decision::publish}}},
    {"no track clears once, then nothing until a track plays",
     {{a, true, 0, false, Decision::publishTrack},
      {none, false, 0, false, Decision::clear},
      {none, false, 0, false, Decision::skip},
      {a, true, 0, false, Decision::publishTrack}}},
    {"no track before any publication clears nothing", {{none, false, 0, true, Decision::skip}}},
};

TEST(NowPlayingThrottleTest, PublishesOnlyWhatChangedEnough) {
    for (const Scenario& scenario : scenarios) {
        NowPlayingThrottle throttle;
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            // Each call also updates the state that the next step is judged against, so steps
            // cannot be reordered or run alone.
            const Decision got =
                throttle.decide({step.trackID, step.isPlaying, step.position}, step.force, tick);
            EXPECT_EQ(got, step.expected) << scenario.name << ", step " << i;
        }
    }
}

} // namespace
} // namespace lyrelle
