#pragma once

#include <string>
#include <sys/types.h>

namespace lyrelle::test {

// A D-Bus daemon of the test's own, configured like a session bus, so that services registered by
// a test reach no other program and no other test. Stopped by the destructor.
class PrivateBus {
public:
    // Starts the daemon; `address()` is empty when that failed (`failure()` says why).
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    const std::string& failure() const { return failure_; }

private:
    pid_t daemon_ = -1;
    std::string address_;
    std::string failure_;
};

} // namespace lyrelle::test
