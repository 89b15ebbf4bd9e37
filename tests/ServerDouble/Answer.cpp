/*
 * Describes the responses a test server gives and the gates that hold them back. An Answer is
 * plain data: the factories fill in a status and body, and the chained setters add headers, pauses
 * or a point where the body breaks off. A Gate lets a test stop a response at a known moment, wait
 * until it is really held and then let it go.
 */
#include "ServerDouble/Answer.hpp"

#include <nlohmann/json.hpp>
#include <strings.h>

namespace lyrelle::test {

void Gate::open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

bool Gate::wait() {
    std::unique_lock lock(mutex_);
    ++waiters_;
    // Wakes waitForWaiters, which shares this condition variable and watches the count.
    changed_.notify_all();
    // The condition is tested before sleeping, so a gate opened earlier lets the caller straight
    // through.
    changed_.wait(lock, [&] { return open_ || abandoned_; });
    --waiters_;
    // False means the gate was abandoned without having been opened.
    return open_;
}

// Counts those waiting at this moment, not those that have passed. Returns false when the limit
// runs out first.
bool Gate::waitForWaiters(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return waiters_ >= count; });
}

void Gate::abandon() {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
}

Answer Answer::json(int status, std::string body) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers.emplace_back("Content-Type", "application/json");
    return answer;
}

Answer Answer::text(int status, std::string body, std::string contentType) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers.emplace_back("Content-Type", std::move(contentType));
    return answer;
}

Answer Answer::empty(int status) {
    Answer answer;
    answer.status = status;
    return answer;
}

// With neither code nor message the body is {"error":{}}.
Answer Answer::envelope(int status, std::optional<std::string> code, std::optional<std::string> message) {
    nlohmann::json error = nlohmann::json::object();
    if (code) {
        error["code"] = *code;
    }
    if (message) {
        error["message"] = *message;
    }
    return json(status, nlohmann::json{{"error", error}}.dump());
}

Answer Answer::closedBeforeHead() {
    Answer answer;
    answer.closeBeforeHead = true;
    return answer;
}

Answer& Answer::withHeader(std::string name, std::string value) {
    // Appended without looking for an earlier header of that name; header() then finds the first
    // one.
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

Answer& Answer::delayed(std::chrono::milliseconds delay) {
    delayBeforeHead = delay;
    return *this;
}

Answer& Answer::heldBeforeHead(std::shared_ptr<Gate> gate) {
    headGate = std::move(gate);
    return *this;
}

Answer& Answer::inPieces(std::size_t bytes, std::chrono::milliseconds interval, bool chunkedEncoding) {
    pieceBytes = bytes;
    pieceInterval = interval;
    chunked = chunkedEncoding;
    return *this;
}

// This and the two methods after it share cutAfter and cut, so the last one called decides.
Answer& Answer::stalledAfter(std::size_t bytes) {
    cutAfter = bytes;
    cut = Cut::stall;
    return *this;
}

Answer& Answer::closedAfter(std::size_t bytes) {
    cutAfter = bytes;
    cut = Cut::close;
    return *this;
}

Answer& Answer::heldAfter(std::size_t bytes, std::shared_ptr<Gate> held) {
    cutAfter = bytes;
    cut = Cut::hold;
    gate = std::move(held);
    return *this;
}

std::optional<std::string> Answer::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        // HTTP header names do not depend on case.
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace lyrelle::test
