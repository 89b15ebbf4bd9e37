#pragma once

#include "ServerDouble/ServerDouble.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace lyrelle::test {

// Serves "GET /api/v1/art/<id>?s=<size>" the way the library server sends artwork: by default 200
// with imageBytes(id, size); an id may be given a scripted answer of its own instead (a short body,
// 404, 503, 401...). The id is matched after percent-decoding; the requests land in the double's log
// with their path as sent.
//
// Pacing: every answer can wait a fixed delay, and `hold` keeps arriving requests waiting until the
// test lets them go, so that a test sees which requests are out at the same moment. The route counts
// the requests being answered at once and keeps the peak. Waiting requests count as being answered.
//
// Threading: any member from any thread. Destroy the route before the double: the destructor lets
// every waiting request go.
class ArtRoute {
public:
    static constexpr std::string_view prefix = "/api/v1/art/";

    explicit ArtRoute(ServerDouble& server);
    ~ArtRoute();
    ArtRoute(const ArtRoute&) = delete;
    ArtRoute& operator=(const ArtRoute&) = delete;

    // 1,000 bytes that begin like a JPEG file and differ for every id and size.
    static std::string imageBytes(std::string_view id, int size);

    // Answers requests for `id`, at every size, with `answer`.
    void answer(const std::string& id, Answer answer);
    // Every answer waits `delay` before it goes out.
    void delayEach(std::chrono::milliseconds delay);

    // From now on, requests wait until released.
    void hold();
    // Lets the requests waiting now go; later ones still wait.
    void releaseWaiting();
    // Lets every request go and stops holding.
    void releaseAll();
    // Waits until `count` requests are held at once; false when `limit` passed first.
    bool waitUntilHeld(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    // The most requests answered at the same moment so far.
    std::size_t peakConcurrency() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lyrelle::test
