/*
 * Installs one wildcard GET handler on the server double and keeps all of its behaviour in a State
 * held by shared_ptr. The handler runs respond on that State, while the public members read or
 * change the same State under its mutex and wake waiting requests through its condition variable.
 * A request is counted, then held if holding is on, then delayed, and only afterwards is its
 * answer chosen, so a script set while it waits still applies. The handler's own copy of the
 * pointer keeps the State alive after the route is destroyed.
 */
#include "ServerDouble/ArtRoute.hpp"
#include "ServerDouble/PercentDecoding.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>

namespace lyrelle::test {
namespace {

// The value of "s" in a query such as "s=320"; 0 when absent.
int sizeIn(std::string_view query) {
    const auto at = query.find("s=");
    int size = 0;
    if (at != std::string_view::npos) {
        std::from_chars(query.data() + at + 2, query.data() + query.size(), size);
    }
    return size;
}

} // namespace

struct ArtRoute::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, Answer> scripts;
    std::chrono::milliseconds delay{0};
    bool holding = false;
    bool closing = false;
    // Bumped by every release: a request held under an older generation may go.
    std::size_t generation = 0;
    // Requests held since the last release.
    std::size_t held = 0;
    std::size_t answering = 0;
    std::size_t peak = 0;

    Answer respond(const RecordedRequest& request) {
        std::unique_lock lock(mutex);
        peak = std::max(peak, ++answering);
        if (holding) {
            // A request held at generation 0 leaves once releaseWaiting makes it 1; one that
            // arrives after that notes 1 and keeps waiting. The wait gives up the mutex, so
            // further requests can enter and raise the peak meanwhile.
            const std::size_t heldIn = generation;
            ++held;
            // Wakes waitUntilHeld, which waits on the same condition variable for the count to
            // rise.
            changed.notify_all();
            changed.wait(lock, [&] { return closing || !holding || generation != heldIn; });
        }
        if (delay > std::chrono::milliseconds(0)) {
            // Closing ends the delay early, so destroying the route does not have to sit out a
            // long one.
            changed.wait_for(lock, delay, [&] { return closing; });
        }
        --answering;
        const std::string id = percentDecoded(std::string_view(request.path).substr(prefix.size()));
        if (const auto script = scripts.find(id); script != scripts.end()) {
            return script->second;
        }
        Answer image;
        image.body = imageBytes(id, sizeIn(request.query));
        image.headers.emplace_back("Content-Type", "image/jpeg");
        return image;
    }
};

ArtRoute::ArtRoute(ServerDouble& server) : state_(std::make_shared<State>()) {
    server.on("GET", std::string(prefix) + "*",
              [state = state_](const RecordedRequest& request) { return state->respond(request); });
}

ArtRoute::~ArtRoute() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
    }
    state_->changed.notify_all();
}

std::string ArtRoute::imageBytes(std::string_view id, int size) {
    std::string bytes = "\xFF\xD8\xFF\xE0" + std::string(id) + "-" + std::to_string(size) + ";";
    while (bytes.size() < 1000) {
        // Filler depends on the current length and on one of the first seven bytes. Those exist
        // even for an empty id with size 0: four leading bytes plus "-0;".
        bytes += static_cast<char>(bytes.size() * 31 + bytes[bytes.size() % 7]);
    }
    bytes.resize(1000);
    return bytes;
}

void ArtRoute::answer(const std::string& id, Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->scripts[id] = std::move(answer);
}

void ArtRoute::delayEach(std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->mutex);
    state_->delay = delay;
}

void ArtRoute::hold() {
    std::lock_guard lock(state_->mutex);
    state_->holding = true;
}

void ArtRoute::releaseWaiting() {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->generation;
        state_->held = 0;
    }
    state_->changed.notify_all();
}

void ArtRoute::releaseAll() {
    {
        std::lock_guard lock(state_->mutex);
        state_->holding = false;
        state_->held = 0;
    }
    state_->changed.notify_all();
}

bool ArtRoute::waitUntilHeld(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->held >= count; });
}

std::size_t ArtRoute::peakConcurrency() const {
    std::lock_guard lock(state_->mutex);
    return state_->peak;
}

} // namespace lyrelle::test
