#pragma once

#include "Server/HttpRequest.hpp"
#include "Server/HttpResponse.hpp"

#include <stop_token>

namespace lyrelle {

// Sends HTTP requests. It follows no redirect, keeps no cookie and caches nothing.
//
// Threading: send may be called from many threads at once; each call blocks its thread until the
// answer is complete, the transfer fails or `stop` fires.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // The answer, whatever its status. Throws TransportError when no complete answer arrives,
    // APIError::invalidResponse as soon as the body outgrows the request's maxBodyBytes, and
    // CancelledError, at once, when `stop` fires first.
    virtual HttpResponse send(const HttpRequest& request, std::stop_token stop) = 0;
};

} // namespace lyrelle
