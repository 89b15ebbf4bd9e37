/*
 * Turns a transfer that pushes its data into a stream that the consumer pulls from. A thread
 * started by start runs the channel, whose callbacks publish the head and queue the chunks, and
 * end records the outcome last. The mutex guards the head, the queue and the outcome. Consumer and
 * transfer wait on the same condition variable, one for data and the other for room, so changes
 * are announced to all waiters.
 */
#include "Server/HTTPByteStream.hpp"

#include "Server/APIError.hpp"
#include "Server/CurlChannel.hpp"
#include "Server/TransportError.hpp"

#include <algorithm>
#include <cctype>

namespace lyrelle {
namespace {

std::string lowerCased(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

std::optional<std::string> HTTPByteStream::Head::header(std::string_view name) const {
    if (const auto found = headers.find(lowerCased(name)); found != headers.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::chrono::milliseconds HTTPByteStream::idleTimeoutOf(const HttpRequest& request) {
    // The default request timeout of 60 s becomes 30 s, while one of 10 s stays.
    return std::min<std::chrono::milliseconds>(request.timeout, idleTimeout);
}

// With a bound of 0 the room test in enqueue could not pass, and the transfer would wait until
// cancelled.
HTTPByteStream::HTTPByteStream(std::size_t queueBytes) : queueBytes_(std::max<std::size_t>(queueBytes, 1)) {}

HTTPByteStream::~HTTPByteStream() {
    // The caller's stop must not reach a stream that is going away.
    callerStop_.reset();
    cancel();
    // No thread exists when start was never called.
    if (thread_.joinable()) {
        thread_.join();
    }
}

HTTPByteStream::Head HTTPByteStream::start(HttpRequest request, std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        // Set before the stop callback is registered, because cancel does nothing while this is
        // false and a stop requested earlier would be lost.
        started_ = true;
    }
    request.timeout = idleTimeoutOf(request);
    thread_ = std::thread([this, request = std::move(request)] { run(request); });
    // Runs cancel at once when the caller has already stopped.
    callerStop_.emplace(std::move(stop), CancelOnStop{this});

    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return head_ || ended_; });
    // The head is looked at before the failure: a transfer that broke after its head still returns
    // it here, and next throws the error once the queue is empty.
    if (head_) {
        return *head_;
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    throw APIError::invalidResponse();
}

std::optional<std::string> HTTPByteStream::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !chunks_.empty() || ended_; });
    if (!chunks_.empty()) {
        std::string chunk = std::move(chunks_.front());
        chunks_.pop_front();
        queuedBytes_ -= chunk.size();
        lock.unlock();
        changed_.notify_all();
        return chunk;
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return std::nullopt;
}

void HTTPByteStream::cancel() {
    {
        // Under the lock that enqueue waits with: a transfer held back by a full queue either sees
        // the stop before it waits or is waiting already and gets the notification.
        std::lock_guard lock(mutex_);
        if (!started_ || ended_) {
            return;
        }
        stopSource_.request_stop();
    }
    changed_.notify_all();
}

void HTTPByteStream::run(const HttpRequest& request) {
    // No exception leaves the thread: the outcome goes to the consumer.
    try {
        CurlChannel channel;
        CurlChannel::Receiver receiver;
        receiver.head = [this](int status, HttpHeaders headers) { deliverHead(status, headers); };
        receiver.data = [this](std::string_view chunk) { return enqueue(chunk); };
        channel.perform(request, receiver, stopSource_.get_token());
        end(nullptr);
    } catch (...) {
        end(std::current_exception());
    }
}

void HTTPByteStream::deliverHead(int status, const HttpHeaders& headers) {
    if (status < 100 || status > 599) {
        // Not an HTTP answer: `start` reports the transfer as ending without a response.
        return;
    }
    Head head{status, {}};
    for (const auto& [name, value] : headers.fields()) {
        head.headers[lowerCased(name)] = value;
    }
    {
        std::lock_guard lock(mutex_);
        head_ = std::move(head);
    }
    changed_.notify_all();
}

bool HTTPByteStream::enqueue(std::string_view chunk) {
    std::unique_lock lock(mutex_);
    const std::stop_token stop = stopSource_.get_token();
    // Only what is already queued is tested, so a chunk goes in whole and may overshoot: with a
    // bound of 100 and 99 bytes queued, a 50-byte chunk makes 149. A chunk larger than the bound
    // therefore gets through too.
    changed_.wait(lock, [&] { return queuedBytes_ < queueBytes_ || stop.stop_requested(); });
    if (stop.stop_requested()) {
        return false;
    }
    chunks_.emplace_back(chunk);
    queuedBytes_ += chunk.size();
    lock.unlock();
    changed_.notify_all();
    return true;
}

void HTTPByteStream::end(std::exception_ptr failure) {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        if (failure) {
            failure_ = std::move(failure);
        } else if (!head_) {
            // A transfer can finish normally with no head, as when deliverHead dropped a status of
            // 700. Recording a failure makes next throw as well, instead of reporting a normal end
            // of body.
            failure_ = std::make_exception_ptr(APIError::invalidResponse());
        }
    }
    changed_.notify_all();
}

} // namespace lyrelle
