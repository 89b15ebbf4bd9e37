#pragma once

#include "Server/HttpHeaders.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lyrelle {

// One HTTP request as the transport sends it. Header values may hold secrets (the session cookie,
// the CSRF token): nothing prints a request's headers.
struct HttpRequest {
    std::string url;
    // Sent exactly as written, so "get" goes out in lower case.
    std::string method = "GET";
    HttpHeaders headers;
    std::optional<std::string> body;
    // A body read from an open file as it goes out, in place of `body`: its first `size` bytes.
    // The descriptor stays the caller's, open until the transfer ends.
    struct FileBody {
        int fd = -1;
        std::int64_t size = 0;
    };
    std::optional<FileBody> bodyFile;
    // An idle timeout: connecting may take this long, and so may any pause of the transfer once
    // connected. Without `totalTimeout`, a long transfer that keeps moving never times out.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // When set, the whole request times out after this long, however steadily its bytes move.
    std::optional<std::chrono::milliseconds> totalTimeout;
    // When set, an HttpTransport refuses an answer whose body grows beyond this many bytes. Streams
    // judge their bodies themselves.
    std::optional<std::size_t> maxBodyBytes;
    // How many bytes are read from the connection at once, which bounds each piece of the body that
    // the receiver is handed; 0 keeps libcurl's 16 KiB. Long downloads take fewer, larger pieces.
    std::size_t receiveBufferBytes = 0;
};

} // namespace lyrelle
