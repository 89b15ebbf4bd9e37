#include "ServerDouble/StreamRoute.hpp"

#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace lyrelle::test {
namespace {

std::optional<std::size_t> parseNumber(std::string_view text) {
    std::size_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

struct ByteRange {
    std::size_t first;
    std::size_t last;
};

// "bytes=first-last" or "bytes=first-"; nothing for any other form, or a range outside the file.
std::optional<ByteRange> parseRange(const std::string& header, std::size_t size) {
    if (!header.starts_with("bytes=")) {
        return std::nullopt;
    }
    const std::string_view value = std::string_view(header).substr(6);
    const auto dash = value.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto first = parseNumber(value.substr(0, dash));
    const std::string_view lastText = value.substr(dash + 1);
    const auto last = lastText.empty() ? std::optional<std::size_t>(size - 1) : parseNumber(lastText);
    if (!first || !last || *first > *last || *first >= size) {
        return std::nullopt;
    }
    return ByteRange{*first, std::min(*last, size - 1)};
}

} // namespace

struct StreamRoute::State : std::enable_shared_from_this<State> {
    std::string path;
    std::string bytes;
    std::string etag;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Behaviour always;
    std::deque<Behaviour> once;
    // Answers that hold their body are numbered; a release lets go every one numbered so far, also
    // one whose body has not reached its hold point yet. Closing lets every body go.
    std::uint64_t holdingAnswers = 0;
    std::uint64_t released = 0;
    std::size_t held = 0;
    bool closing = false;

    void hold(std::uint64_t number) {
        std::unique_lock lock(mutex);
        ++held;
        changed.notify_all();
        changed.wait(lock, [&] { return released >= number || closing; });
        --held;
    }

    Behaviour behaviourForNextRequest() {
        std::lock_guard lock(mutex);
        if (once.empty()) {
            return always;
        }
        Behaviour next = once.front();
        once.pop_front();
        return next;
    }

    Answer answer(const RecordedRequest& request) {
        const Behaviour behaviour = behaviourForNextRequest();
        if (behaviour.status) {
            return Answer::empty(*behaviour.status);
        }
        Answer answer;
        answer.headers.emplace_back("Content-Type", "application/octet-stream");
        if (const std::string sent = behaviour.etag.value_or(etag); !sent.empty()) {
            answer.headers.emplace_back("ETag", sent);
        }
        answer.headers.emplace_back("Accept-Ranges", "bytes");

        const auto rangeHeader = request.header("Range");
        const auto ifRange = request.header("If-Range");
        const bool rangeApplies = rangeHeader && !behaviour.ignoreRange && (!ifRange || *ifRange == etag);
        std::size_t first = 0;
        if (rangeApplies) {
            const auto range = parseRange(*rangeHeader, bytes.size());
            if (!range) {
                answer.status = 416;
                answer.headers.emplace_back("Content-Range", "bytes */" + std::to_string(bytes.size()));
                return answer;
            }
            first = range->first;
            answer.status = 206;
            answer.body = bytes.substr(range->first, range->last - range->first + 1);
            answer.headers.emplace_back(
                "Content-Range", behaviour.contentRange.value_or("bytes " + std::to_string(range->first) +
                                                                 "-" + std::to_string(range->last) + "/" +
                                                                 std::to_string(bytes.size())));
        } else {
            answer.status = 200;
            answer.body = bytes;
        }

        if (behaviour.corruptOffset && *behaviour.corruptOffset >= first &&
            *behaviour.corruptOffset - first < answer.body.size()) {
            answer.body[*behaviour.corruptOffset - first] ^= char(0xff);
        }
        if (behaviour.pieceBytes > 0) {
            answer.inPieces(behaviour.pieceBytes, behaviour.pieceInterval, false);
        }
        if (behaviour.holdAfter) {
            // The state outlives the route for as long as a body uses it.
            std::uint64_t number = 0;
            {
                std::lock_guard lock(mutex);
                number = ++holdingAnswers;
            }
            answer.heldAfter(*behaviour.holdAfter,
                             [state = shared_from_this(), number] { state->hold(number); });
        }
        if (behaviour.stallAfter) {
            answer.stalledAfter(*behaviour.stallAfter);
        } else if (behaviour.closeAfter) {
            answer.closedAfter(*behaviour.closeAfter);
        }
        return answer;
    }
};

StreamRoute::StreamRoute(ServerDouble& server, std::string prefix, std::string id, std::string bytes,
                         std::string etag)
    : state_(std::make_shared<State>()) {
    state_->path = prefix + id;
    state_->bytes = std::move(bytes);
    state_->etag = std::move(etag);
    server.on("GET", state_->path,
              [state = state_](const RecordedRequest& request) { return state->answer(request); });
}

StreamRoute::~StreamRoute() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
    }
    state_->changed.notify_all();
}

bool StreamRoute::waitUntilHeld(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->held >= count; });
}

void StreamRoute::release() {
    {
        std::lock_guard lock(state_->mutex);
        state_->released = state_->holdingAnswers;
    }
    state_->changed.notify_all();
}

void StreamRoute::always(Behaviour behaviour) {
    std::lock_guard lock(state_->mutex);
    state_->always = std::move(behaviour);
}

void StreamRoute::once(Behaviour behaviour) {
    std::lock_guard lock(state_->mutex);
    state_->once.push_back(std::move(behaviour));
}

const std::string& StreamRoute::path() const {
    return state_->path;
}

const std::string& StreamRoute::bytes() const {
    return state_->bytes;
}

} // namespace lyrelle::test
