/*
 * Starts a program with an adjusted environment, collects its standard output and error through
 * one pipe, and waits for a text or for its end, each within a time limit. The constructor spawns
 * the process and opens a pidfd, so that wait can poll for the exit and the output together.
 * Everything read accumulates in output_, while status_ is set once the process has been reaped
 * and from then on guards against using its pid again.
 */
#include "Support/ChildProcess.hpp"

#include "Base/SystemError.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace lyrelle::test {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting forever. Fractions are cut off,
// so less than 1 ms left counts as 0.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::optional<std::string>>& environment) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view text(*variable);
        // The name is the part before "=", so "PATH=/bin" is looked up as "PATH". Inherited
        // variables named in the map are skipped here; those with a value are added below, and
        // those holding nullopt stay removed.
        if (!environment.contains(std::string(text.substr(0, text.find('='))))) {
            variables.emplace_back(text);
        }
    }
    for (const auto& [name, value] : environment) {
        if (value) {
            variables.push_back(name + "=" + *value);
        }
    }
    // Pointers are taken only after the list of strings is complete, since growing it could move
    // the strings and leave the pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentTexts) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int ends[2];
    // Close-on-exec keeps the original pipe ends out of the new program; the copies made by dup2
    // on 1 and 2 do not inherit the flag and stay open.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throwLastError("pipe2");
    }
    FileDescriptor readEnd(ends[0]);
    // The reader sees the end of output only when every copy of the write end is closed, so the
    // parent's must not outlive the constructor.
    FileDescriptor writeEnd(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
    const int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, hence the explicit code instead of errno.
    if (failed != 0) {
        throw std::system_error(failed, std::generic_category(), "posix_spawn " + program);
    }
    output_fd_ = std::move(readEnd);
    pidfd_ = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (!pidfd_) {
        throwLastError("pidfd_open");
    }
}

ChildProcess::~ChildProcess() {
    if (!status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// False means that the output has ended. True only means that more may come: a timeout or an
// interrupted call also returns it, with nothing added.
bool ChildProcess::readSome(std::chrono::milliseconds limit) {
    if (!output_fd_) {
        return false;
    }
    pollfd ready{.fd = output_fd_.get(), .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) {
        return true;
    }
    char buffer[4096];
    const ssize_t count = ::read(output_fd_.get(), buffer, sizeof buffer);
    if (count <= 0) {
        if (count < 0 && errno == EINTR) {
            return true;
        }
        output_fd_.reset();
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(count));
    return true;
}

// Searches everything collected so far, so text that came earlier counts, as does text split
// across two reads.
bool ChildProcess::waitForOutput(std::string_view text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
        if (Clock::now() >= deadline || !readSome(std::chrono::milliseconds(remainingMs(deadline)))) {
            return output_.find(text) != std::string::npos;
        }
    }
    return true;
}

// Returns the raw waitpid status, to be decoded with macros such as WIFSIGNALED, or nullopt when
// time runs out. Since the limit is checked after polling, a limit of 0 still looks once.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!status_) {
        // Keeps the pipe drained meanwhile, so a talkative process never blocks on its output.
        pollfd ready[2] = {{.fd = pidfd_.get(), .events = POLLIN, .revents = 0},
                           {.fd = output_fd_ ? output_fd_.get() : -1, .events = POLLIN, .revents = 0}};
        const int left = remainingMs(deadline);
        if (::poll(ready, 2, left) <= 0) {
            if (left == 0) {
                return std::nullopt;
            }
            continue;
        }
        // Any event counts, including a hang-up without data: reading then closes the descriptor,
        // and poll ignores the -1 that replaces it. Otherwise the hang-up would wake the loop
        // again and again.
        if (ready[1].revents != 0) {
            readSome(std::chrono::milliseconds(0));
        }
        int status = 0;
        if ((ready[0].revents & POLLIN) != 0 && ::waitpid(pid_, &status, 0) == pid_) {
            status_ = status;
        }
    }
    // What it wrote last; a process it left behind may keep the pipe open, so only what is there.
    std::size_t before = 0;
    do {
        before = output_.size();
    } while (readSome(std::chrono::milliseconds(0)) && output_.size() != before);
    return status_;
}

void ChildProcess::signal(int signalNumber) {
    // Once reaped, the pid may belong to another process, so no signal is sent.
    if (!status_) {
        ::kill(pid_, signalNumber);
    }
}

} // namespace lyrelle::test
