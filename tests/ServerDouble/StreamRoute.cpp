/*
 * Answers GET requests for one byte string through a responder registered on the double. A request
 * takes one scripted behaviour, gets the correct status, headers and body for its Range, and then
 * has corruption, pacing and a cut laid over that answer. The responder shares ownership of the
 * state, so it stays usable in the double after the route object is gone. The mutex guards the
 * behaviours and the release gate; path, bytes and ETag are set before registration and only read
 * afterwards, so they need no lock.
 */
#include "ServerDouble/StreamRoute.hpp"

#include <charconv>
#include <cstdint>
#include <deque>
#include <mutex>

namespace lyrelle::test {
namespace {

std::optional<std::size_t> parseNumber(std::string_view text) {
    std::size_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "12x" stops early, and a number too large for size_t sets
    // `ec`, so both yield nothing.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Both ends are inclusive: 0 to 99 is 100 bytes.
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
    // For an empty file `size - 1` wraps around, but the `*first >= size` test below then refuses
    // the range. With 100 bytes, "bytes=90-200" becomes 90 to 99, while "bytes=100-" yields
    // nothing.
    const auto last = lastText.empty() ? std::optional<std::size_t>(size - 1) : parseNumber(lastText);
    if (!first || !last || *first > *last || *first >= size) {
        return std::nullopt;
    }
    return ByteRange{*first, std::min(*last, size - 1)};
}

} // namespace

struct StreamRoute::State {
    std::string path;
    std::string bytes;
    std::string etag;
    mutable std::mutex mutex;
    Behaviour always;
    std::deque<Behaviour> once;
    // The gate of the bodies held for `release`: a release opens it for every answer given so far,
    // also one whose body has not reached its hold point yet, and puts a new one in its place.
    std::shared_ptr<Gate> releaseGate = std::make_shared<Gate>();

    std::shared_ptr<Gate> currentReleaseGate() const {
        std::lock_guard lock(mutex);
        return releaseGate;
    }

    // Takes the next `once` entry off the queue whatever the request asks for, so a request
    // answered with 416 uses one up too.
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
        Answer answer = scripted(request, behaviour);
        // Applied here rather than in `scripted`, so that its early returns, a bare status or a
        // 416, wait at the head gate as well.
        return answer.heldBeforeHead(behaviour.headGate);
    }

    Answer scripted(const RecordedRequest& request, const Behaviour& behaviour) const {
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
        // If-Range is compared with the route's own ETag, not with the scripted one: a client that
        // sends back a scripted ETag gets the whole file.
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
            std::size_t last = range->last;
            // With 1000 bytes, "bytes=100-" and `rangeBytes` 50, `last` becomes 149 and the header
            // reads "bytes 100-149/1000". Zero skips the clamp, because `first + 0 - 1` would lie
            // before the range or wrap; the body is then empty under the full Content-Range.
            if (behaviour.rangeBytes && *behaviour.rangeBytes > 0) {
                last = std::min(last, range->first + *behaviour.rangeBytes - 1);
            }
            answer.status = 206;
            answer.body = behaviour.rangeBytes == 0U ? std::string() : bytes.substr(first, last - first + 1);
            answer.headers.emplace_back(
                "Content-Range",
                behaviour.contentRange.value_or("bytes " + std::to_string(range->first) + "-" +
                                                std::to_string(last) + "/" + std::to_string(bytes.size())));
        } else {
            answer.status = 200;
            answer.body = bytes;
        }

        // The offset counts from the start of the file, the body from `first`: offset 120 in a
        // range starting at 100 flips body byte 20. Testing `>= first` before subtracting avoids
        // an unsigned wrap; an offset outside the body changes nothing.
        if (behaviour.corruptOffset && *behaviour.corruptOffset >= first &&
            *behaviour.corruptOffset - first < answer.body.size()) {
            answer.body[*behaviour.corruptOffset - first] ^= char(0xff);
        }
        if (behaviour.pieceBytes > 0) {
            answer.inPieces(behaviour.pieceBytes, behaviour.pieceInterval, false);
        }
        // One cut at most: a stall wins over a close, a close over a hold.
        if (behaviour.stallAfter) {
            answer.stalledAfter(*behaviour.stallAfter);
        } else if (behaviour.closeAfter) {
            answer.closedAfter(*behaviour.closeAfter);
        } else if (behaviour.holdAfter) {
            answer.heldAfter(*behaviour.holdAfter, behaviour.gate ? behaviour.gate : currentReleaseGate());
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
    // Registered last, since a request may arrive as soon as the route exists.
    server.on("GET", state_->path,
              [state = state_](const RecordedRequest& request) { return state->answer(request); });
}

StreamRoute::~StreamRoute() {
    // Unlike `release`, this leaves the opened gate in place, so answers the responder gives later
    // receive that same gate.
    state_->currentReleaseGate()->open();
}

bool StreamRoute::waitUntilHeld(std::size_t count, std::chrono::milliseconds limit) const {
    // Counts at the gate current when the call starts, so bodies waiting at a gate of their own
    // are not included. The state's mutex is free during the wait.
    return state_->currentReleaseGate()->waitForWaiters(count, limit);
}

void StreamRoute::release() {
    std::shared_ptr<Gate> released = std::make_shared<Gate>();
    {
        std::lock_guard lock(state_->mutex);
        // The swap under the lock splits the answers cleanly: those built before it hold the old
        // gate, which opens below, and later ones get the new gate.
        std::swap(released, state_->releaseGate);
    }
    released->open();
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
