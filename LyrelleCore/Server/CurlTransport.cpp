/*
 * Runs a request to its end and gathers the answer in memory, on a channel borrowed from a pool.
 * The receiver's two callbacks fill the response while perform runs, and the channel goes back to
 * the pool whether the transfer succeeds or throws. The mutex guards the idle list and is not held
 * during a transfer.
 */
#include "Server/CurlTransport.hpp"

#include "Server/APIError.hpp"

#include <charconv>
#include <cstdint>

namespace lyrelle {
namespace {

// Whether the answer's Content-Length says it is longer than `limit`; an absent or unreadable one
// says nothing, and the body is counted as it arrives.
bool declaresMoreThan(const HttpHeaders& headers, std::size_t limit) {
    const std::optional<std::string> length = headers.value("Content-Length");
    if (!length) {
        return false;
    }
    std::uint64_t declared = 0;
    const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), declared);
    // The whole text must parse: "12abc" stops early and an overflowing number sets an error, so
    // both count as undeclared. With a limit of 100, "100" passes and "101" is refused.
    return error == std::errc() && end == length->data() + length->size() && declared > limit;
}

} // namespace

HttpResponse CurlTransport::send(const HttpRequest& request, std::stop_token stop) {
    HttpResponse response;
    const CurlChannel::Receiver receiver{
        .head =
            [&](int status, HttpHeaders headers) {
                // Refused before any of the body comes, rather than after the limit's worth of it.
                if (request.maxBodyBytes && declaresMoreThan(headers, *request.maxBodyBytes)) {
                    throw APIError::invalidResponse();
                }
                response.status = status;
                response.headers = std::move(headers);
            },
        .data =
            [&](std::string_view chunk) {
                // The body never grows past the limit, so this subtraction cannot wrap. With a
                // limit of 100 and 90 bytes held, a 10-byte chunk fits and an 11-byte one throws.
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
            // The channel given back last is the first to go out again.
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
