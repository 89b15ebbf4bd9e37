#pragma once

#include "Base/FileDescriptor.hpp"

#include <optional>
#include <string>

namespace lyrelle::test {

// A TCP socket listening on 127.0.0.1 at a port of its own, for the few servers a test writes by hand
// because the double cannot behave as they must (an interim reply, a reader that holds back).
//
// Threading: `accept` blocks its thread; `shutdown` may come from another to end that wait.
class LoopbackListener {
public:
    // A small `receiveBuffer` (bytes of the kernel's buffer for each connection) holds the client back
    // with what the server has not read. Throws std::runtime_error when it cannot listen.
    explicit LoopbackListener(std::optional<int> receiveBuffer = std::nullopt);

    // The next connection; an invalid descriptor once the listener is shut down.
    FileDescriptor accept() const;
    // Ends a pending or later `accept`.
    void shutdown() const;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    FileDescriptor socket_;
    int port_ = 0;
};

} // namespace lyrelle::test
