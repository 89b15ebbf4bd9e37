#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lyrelle {

// A set of byte offsets kept as sorted half-open ranges [lower, upper) that neither overlap nor touch.
// A plain value: its owner guards it.
class ByteRangeSet {
public:
    struct Range {
        std::int64_t lower = 0;
        std::int64_t upper = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    // Adds [lower, upper), merging with every range it overlaps or touches. lower == upper changes
    // nothing; callers never pass lower > upper.
    void insert(std::int64_t lower, std::int64_t upper);
    // upper - offset of the range containing offset, else 0.
    std::int64_t contiguous(std::int64_t offset) const;
    // The first offset at or after start that no range covers, or nothing when [start, end) is covered.
    std::optional<std::int64_t> firstMissing(std::int64_t start, std::int64_t end) const;
    // The lower bound of the first range beginning after start, at most limit; limit when there is none.
    std::int64_t holeEnd(std::int64_t start, std::int64_t limit) const;
    // The number of offsets covered.
    std::int64_t total() const;
    // The ranges as [lower, upper] pairs, the form of a ranges file.
    std::vector<std::vector<std::int64_t>> pairs() const;
    // Builds a set from pairs, dropping every element that is not two numbers with first < second.
    static ByteRangeSet fromPairs(const std::vector<std::vector<std::int64_t>>& pairs);

    const std::vector<Range>& ranges() const { return ranges_; }

    friend bool operator==(const ByteRangeSet&, const ByteRangeSet&) = default;

private:
    std::vector<Range> ranges_;
};

} // namespace lyrelle
