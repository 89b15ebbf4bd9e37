#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

namespace lyrelle {

// What becomes of a download whose transfer failed (cancellations, connectivity errors and a
// refused session are settled before this table is asked): the French text shown to the user and
// stored in the row, and whether the row is given up or queued again after a back-off.
struct DownloadFailureVerdict {
    std::string message;
    bool givenUp = false;
    // The back-off before the row is queued again; zero when given up.
    std::chrono::seconds retryAfter{0};

    // `attempts` counts the failure being judged (the row's stored attempts + 1). Integrity
    // failures give up at the third attempt, HTTP statuses and unforeseen errors at the fourth, a
    // changed file never, and a missing track or file, a full disk or a missing library folder at
    // once. Back-offs double from 4 s up to 60 s.
    static DownloadFailureVerdict of(const std::exception_ptr& error, std::int64_t attempts);

    bool operator==(const DownloadFailureVerdict&) const = default;
};

} // namespace lyrelle
