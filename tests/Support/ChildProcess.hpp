#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lyrelle::test {

// A second process that a test starts to kill it at a step that matters: the program runs with the
// test's environment and its standard output on a pipe, through which it tells the test where it is.
// The destructor kills it with SIGKILL and reaps it if the test has not. One thread uses it.
class ChildProcess {
public:
    // arguments[0] is the program's path. Throws std::system_error when it cannot be started.
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line the program writes, without its line break; none when it ends its output first
    // or `limit` passes.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    // SIGKILL, then waits until the process is gone.
    void kill();

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
};

} // namespace lyrelle::test
