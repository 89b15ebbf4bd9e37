#pragma once

#include "Server/HttpRequest.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace lyrelle {

// One HTTP request whose answer is handed over in two steps: the head (status and header fields) as
// soon as it has arrived, then the body as chunks in arrival order. The status is never judged here:
// a 404 is a head like any other, and its body streams unless the caller cancels.
//
// Each stream runs its transfer on its own thread and its own libcurl channel: no cookie, no cache,
// no redirect, and no connection shared with another stream, so cancelling or failing one transfer
// never disturbs another. The request's timeout is an idle timeout (connecting, and any pause once
// connected) of at most idleTimeout, never a limit on the whole transfer.
//
// Received chunks wait in a queue bounded to `queueBytes`; while it is full the transfer is held
// back, so a slow consumer never piles a large file up in memory. A consumer that pauses longer than
// the request's idle timeout lets the transfer time out.
//
// Threading: one caller calls `start` once, then one consumer calls `next` until it returns nothing
// or throws. `cancel` may be called from any thread at any time and more than once. The stop token
// given to `start` is the caller's own cancellation: it cancels the stream like `cancel` does, so a
// pending `start` throws CancelledError and the body ends with CancelledError. The destructor cancels
// the transfer and waits for its thread.
class HTTPByteStream {
public:
    struct Head {
        int status = 0;
        // Every header field, names lower-cased; a later field of the same name replaces an earlier one.
        std::map<std::string, std::string> headers;

        // The value of `name`, whatever its case; none when absent.
        std::optional<std::string> header(std::string_view name) const;
    };

    static constexpr std::size_t defaultQueueBytes = 8 * 1024 * 1024;
    // The longest pause a stream waits out, whatever longer timeout its request carries.
    static constexpr std::chrono::seconds idleTimeout{30};

    // The idle timeout a stream of `request` runs with.
    static std::chrono::milliseconds idleTimeoutOf(const HttpRequest& request);

    explicit HTTPByteStream(std::size_t queueBytes = defaultQueueBytes);
    ~HTTPByteStream();
    HTTPByteStream(const HTTPByteStream&) = delete;
    HTTPByteStream& operator=(const HTTPByteStream&) = delete;

    // Starts the transfer and waits for the final head (interim 1xx heads are skipped). Throws
    // CancelledError when cancelled first, TransportError when no answer arrives, and
    // APIError::invalidResponse when the transfer ends without an HTTP answer. Called once.
    Head start(HttpRequest request, std::stop_token stop = {});

    // The next chunk of the body, as received (never merged or split); none once the body has ended
    // normally. Chunks already received are handed over first; then a failed transfer throws its
    // error (TransportError, or CancelledError after `cancel`).
    std::optional<std::string> next();

    // Stops the transfer. Before `start` and after the transfer has ended it does nothing.
    void cancel();

private:
    struct CancelOnStop {
        HTTPByteStream* stream;
        void operator()() const { stream->cancel(); }
    };

    void run(const HttpRequest& request);
    void deliverHead(int status, const HttpHeaders& headers);
    bool enqueue(std::string_view chunk);
    void end(std::exception_ptr failure);

    const std::size_t queueBytes_;
    std::stop_source stopSource_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool ended_ = false;
    std::optional<Head> head_;
    std::exception_ptr failure_;
    std::deque<std::string> chunks_;
    std::size_t queuedBytes_ = 0;

    std::optional<std::stop_callback<CancelOnStop>> callerStop_;
    std::thread thread_;
};

} // namespace lyrelle
