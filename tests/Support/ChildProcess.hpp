#pragma once

#include "Base/FileDescriptor.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace lyrelle::test {

// A program run by the test as a process of its own, for what only a second process shows: a lock
// between instances, a crash (SIGKILL) at a chosen step. Its standard output and error go into one
// pipe that the test reads. The destructor kills it (SIGKILL) when it still runs and reaps it.
//
// Threading: one thread.
class ChildProcess {
public:
    // `environment` adds to this process's own, or replaces a variable of it; a value of none unsets it.
    // Throws std::system_error when the program cannot be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::optional<std::string>>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads its output until it holds `text`: true; false when the output ended or `limit` passed
    // first. The limit only keeps a broken program from hanging the test.
    bool waitForOutput(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Waits for the process to end and gives its wait status (see <sys/wait.h>); none when `limit`
    // passed first (it then still runs).
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    void signal(int signalNumber);

    // Everything it wrote so far.
    const std::string& output() const { return output_; }

private:
    // Reads what is there, waiting up to `limit` for something; false once the output has ended.
    bool readSome(std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    FileDescriptor output_fd_;
    FileDescriptor pidfd_;
    std::optional<int> status_;
    std::string output_;
};

} // namespace lyrelle::test
