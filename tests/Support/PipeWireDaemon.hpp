#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace lyrelle::test {

// A private PipeWire daemon with WirePlumber under its own D-Bus session, its runtime folder in a
// fresh temporary folder, and one null sink, the default. While it runs, XDG_RUNTIME_DIR of this
// process points at it, so PipeWire clients of the test (and tools it starts) talk to it only. The
// daemon runs at 48 kHz and lets a stream move a sink to 44.1, 88.2 or 96 kHz.
class PipeWireDaemon {
public:
    static constexpr const char* sinkName = "lyrelle-test-sink";

    // Starts the daemon and creates the sink; `available()` says whether that worked.
    PipeWireDaemon();
    ~PipeWireDaemon();
    PipeWireDaemon(const PipeWireDaemon&) = delete;
    PipeWireDaemon& operator=(const PipeWireDaemon&) = delete;

    bool available() const { return available_; }
    // Adds a null sink (which stays until destroyed); whether that worked.
    static bool createSink(const std::string& name, const std::string& description);
    const std::string& failure() const { return failure_; }
    const std::filesystem::path& runtimeDir() const { return runtimeDir_; }

private:
    std::filesystem::path runtimeDir_;
    std::string previousRuntimeDir_;
    bool hadRuntimeDir_ = false;
    pid_t group_ = -1;
    bool available_ = false;
    std::string failure_;
};

// Runs a shell command line with the test's environment; its exit status.
int runCommand(const std::string& commandLine);

} // namespace lyrelle::test
