/*
 * Keeps one flag per thread that tells whether it is inside a render scope, and ends the process
 * when a checked lock is requested there.
 */
#include "Audio/RealtimeScope.hpp"

namespace lyrelle {
namespace {

constinit thread_local bool rendering = false;

} // namespace

// The previous value is kept so that scopes nest: the end of an inner scope restores true, not
// false.
RealtimeScope::RealtimeScope() noexcept : outer_(rendering) {
    rendering = true;
}

RealtimeScope::~RealtimeScope() {
    rendering = outer_;
}

bool RealtimeScope::isRendering() noexcept {
    return rendering;
}

} // namespace lyrelle

#include <cstdlib>
#include <unistd.h>

namespace lyrelle {

void abortLockOnRenderPath() noexcept {
    static constexpr char message[] = "a lock was taken on the audio render path\n";
    // A direct write avoids stdio's buffers and locks; `- 1` leaves out the terminating NUL.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    std::abort();
}

} // namespace lyrelle
