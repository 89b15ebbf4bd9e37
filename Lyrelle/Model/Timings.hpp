#pragma once

#include <chrono>

namespace lyrelle {

// Every delay of the application model, in one value, so that tests run them scaled while keeping
// their order.
struct Timings {
    std::chrono::milliseconds tick{500};
    std::chrono::milliseconds toast{4000};
    std::chrono::milliseconds errorToast{7000};
};

} // namespace lyrelle
