#include "Support/CrashingChild.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lyrelle::test {
namespace {

constexpr const char* roleVariable = "LYRELLE_CHILD_ROLE";
constexpr const char* givenPrefix = "LYRELLE_CHILD_";
// The child's end of the pipe that reports the step, at a number no other file takes at start-up.
constexpr int heldDescriptor = 3;
constexpr int heldTimeoutMs = 60'000;

} // namespace

std::string CrashingChild::role() {
    const char* value = std::getenv(roleVariable);
    return value ? value : "";
}

std::string CrashingChild::given(const std::string& name) {
    const char* value = std::getenv((givenPrefix + name).c_str());
    return value ? value : "";
}

void CrashingChild::holdHere() {
    const char byte = 'h';
    while (::write(heldDescriptor, &byte, 1) < 0 && errno == EINTR) {
    }
    while (true) {
        ::pause();
    }
}

CrashingChild::CrashingChild(const std::string& role, const std::map<std::string, std::string>& given) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    held_.reset(ends[0]);
    const FileDescriptor writeEnd(ends[1]);

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> variables{std::string(roleVariable) + "=" + role};
    for (const auto& [name, value] : given) {
        variables.push_back(givenPrefix + name + "=" + value);
    }
    std::vector<char*> environment;
    for (std::string& variable : variables) {
        environment.push_back(variable.data());
    }
    for (char** variable = environ; *variable; ++variable) {
        environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    std::vector<char*> arguments{const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copy open across exec, unlike the pipe's own ends.
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), heldDescriptor);
    if (posix_spawn(&pid_, self.c_str(), &actions, nullptr, arguments.data(), environment.data()) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

CrashingChild::~CrashingChild() {
    if (pid_ > 0) {
        kill();
    }
}

bool CrashingChild::awaitHeld() {
    if (pid_ <= 0 || !held_) {
        return false;
    }
    pollfd wait{held_.get(), POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&wait, 1, heldTimeoutMs)) < 0 && errno == EINTR) {
    }
    char byte = 0;
    return ready == 1 && ::read(held_.get(), &byte, 1) == 1;
}

bool CrashingChild::kill() {
    if (pid_ <= 0) {
        return false;
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace lyrelle::test
