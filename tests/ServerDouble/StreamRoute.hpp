#pragma once

#include "ServerDouble/ServerDouble.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle::test {

// Serves one file on "GET <prefix><id>" the way the library server streams a track: without Range
// the whole file with 200; with "Range: bytes=first-last" (last optional) a 206 with Content-Range;
// a Range the file cannot satisfy gets 416; an If-Range that differs from the ETag gets the whole
// file with 200. Every answer carries the ETag and Accept-Ranges.
//
// Misbehaviour is scripted: `always` applies to every request, and each `once` applies to one
// request (in order) in place of `always`. The requests land in the double's request log.
//
// A body can be held mid-way until the test releases it, so that a test acts while a client is
// known to be inside a body.
//
// Threading: like the double, any member from any thread. Destroy the route before the double: the
// destructor lets every held body go.
class StreamRoute {
public:
    struct Behaviour {
        // The answer, whatever it is, waits to begin until this gate opens.
        std::shared_ptr<Gate> headGate{};
        // Answer this status with an empty body instead of the file.
        std::optional<int> status{};
        // Answer 200 with the whole file whatever the Range says.
        bool ignoreRange = false;
        // Announce this Content-Range in place of the true one (the bytes stay the requested ones).
        std::optional<std::string> contentRange{};
        // Send the body in pieces of this size, `pieceInterval` apart (0: at once).
        std::size_t pieceBytes = 0;
        std::chrono::milliseconds pieceInterval{0};
        // After this many bytes of the body, stop sending (the connection stays open) ...
        std::optional<std::size_t> stallAfter{};
        // ... or close the connection ...
        std::optional<std::size_t> closeAfter{};
        // ... or wait there until `gate` opens, then send the rest; without a gate of its own, the
        // body waits for `release`.
        std::optional<std::size_t> holdAfter{};
        std::shared_ptr<Gate> gate{};
        // Answer a 206 with at most this many bytes of the range asked for, its Content-Range naming
        // them; 0 sends no byte under the Content-Range of the whole request.
        std::optional<std::size_t> rangeBytes{};
        // Send the byte at this offset of the file with its bits flipped.
        std::optional<std::size_t> corruptOffset{};
        // Send this ETag in place of the file's; an empty text sends none.
        std::optional<std::string> etag{};
    };

    // Registers the route on `server` for "<prefix><id>", e.g. "/api/v1/stream/" and "t1".
    StreamRoute(ServerDouble& server, std::string prefix, std::string id, std::string bytes,
                std::string etag);
    ~StreamRoute();
    StreamRoute(const StreamRoute&) = delete;
    StreamRoute& operator=(const StreamRoute&) = delete;

    void always(Behaviour behaviour);
    void once(Behaviour behaviour);

    // Waits until `count` bodies are held at once; false when `limit` passed first.
    bool waitUntilHeld(std::size_t count = 1,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // Lets the bodies of the requests answered so far go on, held now or once they get there; bodies
    // of later requests are held again.
    void release();

    // "<prefix><id>", the path the requests go to.
    const std::string& path() const;
    const std::string& bytes() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lyrelle::test
