#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lyrelle::test {

// Where answers wait for the test: an answer held at a gate (Answer::heldAfter, heldBeforeHead) sends
// nothing more until the test opens the gate, then the rest. Every member from any thread.
class Gate {
public:
    void open();
    // Waits until the gate opens (true) or is abandoned because the double stops (false).
    bool wait();
    void abandon();
    // Waits until `count` answers wait at the gate at once; false when `limit` passed first.
    bool waitForWaiters(std::size_t count, std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool abandoned_ = false;
    std::size_t waiters_ = 0;
};

// One scripted answer of the server double: a status, headers and a body, and how the body reaches
// the client. Built with the factories, then refined with the chainable setters:
//   Answer::json(200, R"({"ok":true})").withHeader("Set-Cookie", "a=1").delayed(50ms)
struct Answer {
    // What happens once `cutAfter` bytes of the body went out.
    enum class Cut {
        stall, // nothing more is sent until the double stops or the client leaves
        close, // the connection closes
        hold,  // the rest is sent once `gate` opens
    };

    int status = 200;
    // In order; a name may repeat (several Set-Cookie). A body's Content-Type is one of them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Time between reading the request and sending the status line.
    std::chrono::milliseconds delayBeforeHead{0};
    // The status line waits until this gate opens.
    std::shared_ptr<Gate> headGate;
    // Chunked transfer encoding instead of a Content-Length of the whole body.
    bool chunked = false;
    // The body goes out in pieces of this size (0: one piece), `pieceInterval` apart.
    std::size_t pieceBytes = 0;
    std::chrono::milliseconds pieceInterval{0};
    // When set, only this many bytes of the body are sent, then `cut` happens. The announced
    // Content-Length stays that of the whole body.
    std::optional<std::size_t> cutAfter;
    Cut cut = Cut::close;
    std::shared_ptr<Gate> gate;
    // The connection closes before any byte of the answer.
    bool closeBeforeHead = false;

    static Answer json(int status, std::string body);
    static Answer text(int status, std::string body, std::string contentType = "text/html; charset=utf-8");
    static Answer empty(int status);
    // A JSON error envelope {"error":{"code":…,"message":…}}; either part may be left out.
    static Answer envelope(int status, std::optional<std::string> code, std::optional<std::string> message);
    static Answer closedBeforeHead();

    Answer& withHeader(std::string name, std::string value);
    Answer& delayed(std::chrono::milliseconds delay);
    Answer& heldBeforeHead(std::shared_ptr<Gate> gate);
    Answer& inPieces(std::size_t bytes, std::chrono::milliseconds interval, bool chunkedEncoding = true);
    Answer& stalledAfter(std::size_t bytes);
    Answer& closedAfter(std::size_t bytes);
    Answer& heldAfter(std::size_t bytes, std::shared_ptr<Gate> gate);

    std::optional<std::string> header(const std::string& name) const;
};

} // namespace lyrelle::test
