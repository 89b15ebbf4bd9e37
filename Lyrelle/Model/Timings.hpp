#pragma once

#include <chrono>

namespace lyrelle {

// Every delay of the application model, in one value, so that tests run them scaled while keeping
// their order.
struct Timings {
    std::chrono::milliseconds tick{500};
    std::chrono::milliseconds toast{4000};
    std::chrono::milliseconds errorToast{7000};

    // Each delay multiplied by `factor`, at least 1 ms.
    Timings scaled(double factor) const;
};

} // namespace lyrelle
