#pragma once

#include "Server/CurlChannel.hpp"
#include "Server/HttpTransport.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace lyrelle {

// The HTTP transport on libcurl: each request runs on a channel taken from a pool and given back
// afterwards, so that consecutive requests reuse the channels' open connections.
//
// Threading: send may be called from any number of threads at once; each call holds its own channel,
// and the pool's lock is held only to take or give back one.
class CurlTransport final : public HttpTransport {
public:
    CurlTransport() = default;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    HttpResponse send(const HttpRequest& request, std::stop_token stop) override;

private:
    // Idle channels kept beyond this many are closed.
    static constexpr std::size_t maximumIdleChannels = 16;

    std::unique_ptr<CurlChannel> take();
    void giveBack(std::unique_ptr<CurlChannel> channel);

    std::mutex mutex_;
    std::vector<std::unique_ptr<CurlChannel>> idle_;
};

} // namespace lyrelle
