/*
 * Tracks which stretches of a byte sequence are present, as a sorted list of ranges with a gap
 * between neighbours. Insertion keeps that form by merging, and the queries rely on it: the binary
 * searches need the order, and a range's upper bound is a real gap only because touching ranges
 * are joined.
 */
#include "Audio/ByteRangeSet.hpp"

#include <algorithm>

namespace lyrelle {

void ByteRangeSet::insert(std::int64_t lower, std::int64_t upper) {
    if (lower >= upper) {
        return;
    }
    // Merged in place: the progressive source inserts once per received chunk under its lock, so a
    // sequential download must cost one comparison and one widening per chunk, not a rebuilt list.
    const auto first =
        std::lower_bound(ranges_.begin(), ranges_.end(), lower,
                         [](const Range& range, std::int64_t value) { return range.upper < value; });
    // The ranges from first up to last overlap or touch the new one. With [0, 10) and [20, 30),
    // inserting [10, 20) selects both, since equal bounds count as touching, and leaves [0, 30).
    const auto last =
        std::upper_bound(first, ranges_.end(), upper,
                         [](std::int64_t value, const Range& range) { return value < range.lower; });
    if (first == last) {
        ranges_.insert(first, Range{lower, upper});
        return;
    }
    first->lower = std::min(first->lower, lower);
    // Read the last merged range before the erase removes it.
    first->upper = std::max((last - 1)->upper, upper);
    ranges_.erase(first + 1, last);
}

std::int64_t ByteRangeSet::contiguous(std::int64_t offset) const {
    // Finds the first range ending after offset; it holds the offset only if it also begins at or
    // before it.
    const auto found =
        std::upper_bound(ranges_.begin(), ranges_.end(), offset,
                         [](std::int64_t value, const Range& range) { return value < range.upper; });
    if (found != ranges_.end() && found->lower <= offset) {
        return found->upper - offset;
    }
    return 0;
}

std::optional<std::int64_t> ByteRangeSet::firstMissing(std::int64_t start, std::int64_t end) const {
    std::int64_t position = start;
    for (const auto& range : ranges_) {
        if (position < range.upper) {
            if (position < range.lower) {
                break;
            }
            // Hops to the end of the covering range. With [0, 10) and [20, 30), a start of 5 moves
            // to 10 and stops there, as the next range begins later; with end 10 the answer is
            // nothing.
            position = range.upper;
        }
    }
    if (position >= end) {
        return std::nullopt;
    }
    return position;
}

std::int64_t ByteRangeSet::holeEnd(std::int64_t start, std::int64_t limit) const {
    const auto next =
        std::upper_bound(ranges_.begin(), ranges_.end(), start,
                         [](std::int64_t value, const Range& range) { return value < range.lower; });
    // In the same set, a start of 10 gives 20 with limit 100, but 15 with limit 15.
    return next == ranges_.end() ? limit : std::min(next->lower, limit);
}

std::int64_t ByteRangeSet::total() const {
    std::int64_t sum = 0;
    for (const auto& range : ranges_) {
        sum += range.upper - range.lower;
    }
    return sum;
}

std::vector<std::vector<std::int64_t>> ByteRangeSet::pairs() const {
    std::vector<std::vector<std::int64_t>> result;
    result.reserve(ranges_.size());
    for (const auto& range : ranges_) {
        result.push_back({range.lower, range.upper});
    }
    return result;
}

ByteRangeSet ByteRangeSet::fromPairs(const std::vector<std::vector<std::int64_t>>& pairs) {
    ByteRangeSet set;
    for (const auto& pair : pairs) {
        if (pair.size() == 2 && pair[0] < pair[1]) {
            // Going through insert restores sorting and merging, whatever order or overlap the
            // pairs have.
            set.insert(pair[0], pair[1]);
        }
    }
    return set;
}

} // namespace lyrelle
