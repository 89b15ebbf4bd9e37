#pragma once

#include "Support/ChildProcess.hpp"

#include <map>
#include <optional>
#include <string>

namespace lyrelle::test {

// A crash at a chosen step, played by a real second process: the running test program is started
// again for the current test alone, with a role in its environment, so that one test body plays
// both sides. The child does its part up to the step, reports it (`holdHere`) and waits there; the
// parent waits for that report and kills the child with SIGKILL, as a crash or a power cut would
// end it.
class CrashingChild {
public:
    // The role this process plays; empty in the test's own process.
    static std::string role();
    // A variable that the parent gave the child; empty when unset.
    static std::string given(const std::string& name);
    // In the child: reports that the step is reached, then waits to be killed.
    [[noreturn]] static void holdHere();

    // Starts the child with `role` and the variables `given` (read back with `given`).
    explicit CrashingChild(const std::string& role, const std::map<std::string, std::string>& given = {});
    // Kills and reaps a child still running.
    ~CrashingChild();
    CrashingChild(const CrashingChild&) = delete;
    CrashingChild& operator=(const CrashingChild&) = delete;

    // Waits (60 s at most) until the child holds at its step; false when it ended or could not start.
    bool awaitHeld();
    // Kills the child with SIGKILL and reaps it; whether that signal is what ended it.
    bool kill();

private:
    std::optional<ChildProcess> process_;
};

} // namespace lyrelle::test
