#pragma once

#include "Storage/LiveProgress.hpp"
#include "Views/Common/Tint.hpp"

#include <QString>
#include <optional>

namespace lyrelle {
// Declared here alone: its header brings along C++20 concepts that moc, which reads this header
// for DownloadIndicatorVM, cannot parse.
enum class DownloadState;
} // namespace lyrelle

namespace lyrelle::DownloadIndicatorRules {

// What a track's download indicator shows: a ring while its download runs, otherwise a symbol by
// its download state, or nothing.
struct Indicator {
    enum class Kind { empty, ring, symbol };

    Kind kind = Kind::empty;
    double fraction = 0; // ring: received / total, at most 1, 0 while the total is unknown
    QString symbol;      // symbol
    Tint tint = Tint::tertiary;
    QString help; // empty: no help text

    bool operator==(const Indicator&) const = default;
};

Indicator indicator(const std::optional<LiveProgress>& live, const std::optional<DownloadState>& state,
                    bool removedRemotely);

} // namespace lyrelle::DownloadIndicatorRules
