/*
 * Stands in for a sound device by rendering blocks from the source on a thread and discarding
 * them. The exchange on running_ makes a repeated start() or pause() do nothing.
 */
#include "Platform/NullOutput.hpp"

#include "Platform/RenderSource.hpp"

#include <array>
#include <chrono>

namespace lyrelle {
namespace {

constexpr std::uint32_t quantum = 1024;

} // namespace

void NullOutput::start() {
    if (!running_.exchange(true)) {
        thread_ = std::jthread([this](std::stop_token stop) { pull(stop); });
    }
}

void NullOutput::pause() {
    if (running_.exchange(false)) {
        thread_ = std::jthread(); // stops and joins the pulling thread
    }
}

void NullOutput::pull(std::stop_token stop) {
    std::array<float, quantum> left{};
    std::array<float, quantum> right{};
    // 1024 frames at 44100 Hz last about 23.2 ms.
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(quantum / rate));
    auto deadline = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        source_.render(left.data(), right.data(), quantum);
        // Counted from the previous deadline, so render time and late wake-ups do not add up.
        deadline += period;
        std::this_thread::sleep_until(deadline);
    }
}

} // namespace lyrelle
