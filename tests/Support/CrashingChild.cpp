#include "Support/CrashingChild.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace lyrelle::test {
namespace {

constexpr const char* roleVariable = "LYRELLE_CHILD_ROLE";
constexpr const char* givenPrefix = "LYRELLE_CHILD_";
// A line that no test prints of its own.
constexpr std::string_view heldLine = "\n[lyrelle child held at its step]\n";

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
    // Unbuffered, so that the line is out whatever the test printed before it.
    std::string_view rest = heldLine;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (written > 0) {
            rest.remove_prefix(std::size_t(written));
        }
    }
    while (true) {
        ::pause();
    }
}

CrashingChild::CrashingChild(const std::string& role, const std::map<std::string, std::string>& given) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The child runs this one test whatever shard of the program the parent runs: under a shard it
    // would count its single test as shard 0's and run nothing.
    std::map<std::string, std::optional<std::string>> environment{
        {roleVariable, role}, {"GTEST_TOTAL_SHARDS", std::nullopt}, {"GTEST_SHARD_INDEX", std::nullopt}};
    for (const auto& [name, value] : given) {
        environment.emplace(givenPrefix + name, value);
    }
    try {
        process_.emplace(std::filesystem::read_symlink("/proc/self/exe").string(),
                         std::vector<std::string>{std::string("--gtest_filter=") + test->test_suite_name() +
                                                  "." + test->name()},
                         environment);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the child could not start: " << error.what();
    }
}

CrashingChild::~CrashingChild() = default;

bool CrashingChild::awaitHeld() {
    if (!process_) {
        return false;
    }
    if (process_->waitForOutput(heldLine)) {
        return true;
    }
    ADD_FAILURE() << "the child did not reach its step; it wrote:\n" << process_->output();
    return false;
}

bool CrashingChild::kill() {
    if (!process_) {
        return false;
    }
    process_->signal(SIGKILL);
    const auto status = process_->wait();
    process_.reset();
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
}

} // namespace lyrelle::test
