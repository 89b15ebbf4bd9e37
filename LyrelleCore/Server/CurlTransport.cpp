#include "Server/CurlTransport.hpp"

#include "Server/APIError.hpp"

namespace lyrelle {

HttpResponse CurlTransport::send(const HttpRequest& request, std::stop_token stop) {
    HttpResponse response;
    const CurlChannel::Receiver receiver{
        .head =
            [&](int status, HttpHeaders headers) {
                response.status = status;
                response.headers = std::move(headers);
            },
        .data =
            [&](std::string_view chunk) {
                if (request.maxBodyBytes && chunk.size() > *request.maxBodyBytes - response.body.size()) {
                    throw APIError::invalidResponse();
                }
                response.body.append(chunk);
                return true;
            },
    };
    std::unique_ptr<CurlChannel> channel = take();
    try {
        channel->perform(request, receiver, std::move(stop));
    } catch (...) {
        giveBack(std::move(channel));
        throw;
    }
    giveBack(std::move(channel));
    return response;
}

std::unique_ptr<CurlChannel> CurlTransport::take() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<CurlChannel> channel = std::move(idle_.back());
            idle_.pop_back();
            return channel;
        }
    }
    return std::make_unique<CurlChannel>();
}

void CurlTransport::giveBack(std::unique_ptr<CurlChannel> channel) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < maximumIdleChannels) {
        idle_.push_back(std::move(channel));
    }
}

} // namespace lyrelle
