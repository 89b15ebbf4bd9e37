#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lyrelle::test {

// One request as the server double received it, before any decoding.
struct RecordedRequest {
    std::string method;
    // The request target's path exactly as sent, percent-encoding kept.
    std::string path;
    // Everything after the first "?", exactly as sent; empty without a query.
    std::string query;
    // Every header the client sent, in no particular order; a name may repeat.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of the header `name`, whatever the case of either name; none when absent.
    std::optional<std::string> header(std::string_view name) const;
    // How many headers carry `name`, whatever the case.
    std::size_t headerCount(std::string_view name) const;
};

} // namespace lyrelle::test
