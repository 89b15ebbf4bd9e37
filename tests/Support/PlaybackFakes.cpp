/*
 * Completes a waiting request with a fresh source or an error; an index past the end throws from
 * at().
 */
#include "Support/PlaybackFakes.hpp"

namespace lyrelle::test {

std::shared_ptr<InertSource> ManualResolver::succeed(std::size_t index, SourceKind kind, bool isRendition) {
    auto source = std::make_shared<InertSource>();
    // Taken off the list before its completion runs, because that may add a request and move the
    // vector's elements.
    auto request = std::move(requests.at(index));
    requests.erase(requests.begin() + std::ptrdiff_t(index));
    request.completion(ResolvedSource{source, audioFileType::flac, kind, -3.5F, isRendition});
    return source;
}

void ManualResolver::fail(std::size_t index, std::exception_ptr error) {
    auto request = std::move(requests.at(index));
    requests.erase(requests.begin() + std::ptrdiff_t(index));
    request.completion(std::move(error));
}

} // namespace lyrelle::test
