#include "Audio/SourceError.hpp"

#include <string>
#include <system_error>

namespace lyrelle {
namespace {

std::string describe(SourceError::Case errorCase, std::int32_t payload) {
    switch (errorCase) {
    case SourceError::Case::unavailable:
        return "source unavailable: HTTP status " + std::to_string(payload);
    case SourceError::Case::io:
        return "source I/O error " + std::to_string(payload) + " (" +
               std::generic_category().message(payload) + ")";
    case SourceError::Case::cancelled:
        return "source cancelled";
    case SourceError::Case::interrupted:
        return "source reads interrupted";
    case SourceError::Case::stalled:
        return "source stalled";
    case SourceError::Case::unauthenticated:
        return "source unauthenticated";
    case SourceError::Case::corrupt:
        return "source corrupt: SHA-256 mismatch";
    }
    return "source error";
}

} // namespace

SourceError::SourceError(Case errorCase, std::int32_t payload)
    : Error(describe(errorCase, payload)), case_(errorCase), payload_(payload) {}

} // namespace lyrelle
