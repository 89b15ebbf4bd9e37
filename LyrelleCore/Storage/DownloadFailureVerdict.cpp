/*
 * Turns an exception and its attempt count into a verdict. The exception is rethrown to learn its
 * type, which picks the attempt at which to give up; a count at or past that limit ends the
 * download, a lower one earns a delay that grows with the count. Nothing is kept between calls, so
 * the caller supplies the count.
 */
#include "Storage/DownloadFailureVerdict.hpp"

#include "Base/ErrorText.hpp"
#include "Storage/DownloadFailure.hpp"
#include "Storage/StorageError.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace lyrelle {
namespace {

constexpr std::chrono::seconds longestBackoff{60};

// The attempt at which a kind of failure is given up; none for never.
using GiveUpAt = std::optional<std::int64_t>;
constexpr GiveUpAt atOnce = 1;

GiveUpAt giveUpAt(const DownloadFailure& failure) {
    switch (failure.errorCase()) {
    case DownloadFailure::Case::integrity:
        return 3;
    case DownloadFailure::Case::assetChanged:
        return std::nullopt;
    case DownloadFailure::Case::noAsset:
    case DownloadFailure::Case::notFound:
        return atOnce;
    case DownloadFailure::Case::http:
        return 4;
    }
    return 4;
}

GiveUpAt giveUpAt(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DownloadFailure& failure) {
        return giveUpAt(failure);
    } catch (const StorageError& storage) {
        const bool hopeless = storage.errorCase() == StorageError::Case::insufficientSpace ||
                              storage.errorCase() == StorageError::Case::rootUnavailable;
        return hopeless ? atOnce : 4;
    } catch (...) {
        return 4;
    }
}

// min(2^(attempts + 1), 60) seconds.
std::chrono::seconds backoff(std::int64_t attempts) {
    // Clamped before the shift, so a high count cannot shift too far: attempts 1 gives exponent 2
    // and 4 s, 4 gives 32 s, 5 gives 64 s, cut to 60.
    const std::int64_t exponent = std::clamp<std::int64_t>(attempts + 1, 2, 6);
    return std::min(std::chrono::seconds(std::int64_t{1} << exponent), longestBackoff);
}

} // namespace

DownloadFailureVerdict DownloadFailureVerdict::of(const std::exception_ptr& error, std::int64_t attempts) {
    std::string message = localizedDescription(error);
    // An empty limit skips the comparison, so that failure is retried however high the count.
    if (const GiveUpAt last = giveUpAt(error); last && attempts >= *last) {
        return {std::move(message), true, std::chrono::seconds{0}};
    }
    return {std::move(message), false, backoff(attempts)};
}

} // namespace lyrelle
