#pragma once

#include <chrono>

namespace lyrelle {

// Every delay of the application model, in one value, so that tests run them scaled while keeping
// their order.
struct Timings {
    std::chrono::milliseconds tick{500};
    std::chrono::milliseconds toast{4000};
    std::chrono::milliseconds errorToast{7000};
    // A sync pass after the last local change.
    std::chrono::milliseconds syncDebounce{1500};
    // Between the end of one periodic sync pass and the next.
    std::chrono::milliseconds periodicSync{300'000};
    // After each store-change pass, before the next; signals meanwhile make one more pass.
    std::chrono::milliseconds storeChangePause{120};
    // Between two looks for a plugged-in security key, and how long a passkey sign-in waits for one.
    std::chrono::milliseconds keyPoll{500};
    std::chrono::milliseconds keyWait{60'000};
};

} // namespace lyrelle
