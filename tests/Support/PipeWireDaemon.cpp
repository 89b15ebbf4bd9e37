/*
 * Brings up a private PipeWire daemon with WirePlumber in steps, each of which records a failure
 * text and stops when it goes wrong. XDG_RUNTIME_DIR is pointed at a fresh folder, the processes
 * are forked into a session of their own, and polling then waits in turn for the socket, the null
 * sink and its choice as default. The destructor ends the process group and deletes the folder.
 */
#include "Support/PipeWireDaemon.hpp"

#include "Support/Eventually.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lyrelle::test {
namespace {

using namespace std::chrono_literals;

// The system's daemon configuration with more rates allowed, so that a stream can move a sink.
bool writeConfiguration(const std::filesystem::path& folder) {
    std::ifstream in("/usr/share/pipewire/pipewire.conf");
    std::stringstream text;
    text << in.rdbuf();
    std::string configuration = text.str();
    // The line is matched to the letter, as it stands commented out; the replacement has no
    // leading #, which puts the setting in force. A file that cannot be read gives an empty text
    // and so also ends in false.
    const std::string stock = "#default.clock.allowed-rates = [ 48000 ]";
    const auto at = configuration.find(stock);
    if (at == std::string::npos) {
        return false;
    }
    configuration.replace(at, stock.size(), "default.clock.allowed-rates = [ 44100 48000 88200 96000 ]");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "pipewire.conf") << configuration;
    return true;
}

} // namespace

// object.linger keeps the node alive after pw-cli has exited. The whole node description is one
// single-quoted shell argument, so neither name nor description may contain a quote.
bool PipeWireDaemon::createSink(const std::string& name, const std::string& description) {
    return runCommand(
               "pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=" + name +
               " node.description=\"" + description +
               "\" media.class=Audio/Sink object.linger=true audio.position=[FL FR] }' >/dev/null 2>&1") == 0;
}

int runCommand(const std::string& commandLine) {
    const int status = std::system(commandLine.c_str());
    // A command ended by a signal has no exit status and gives -1, which no caller mistakes for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PipeWireDaemon::PipeWireDaemon() {
    if (runCommand("command -v pipewire wireplumber dbus-run-session pw-cli >/dev/null 2>&1") != 0) {
        failure_ = "pipewire, wireplumber, dbus-run-session or pw-cli is not installed";
        return;
    }
    // A short path: the daemon's socket path must fit in sockaddr_un.
    std::string pattern = "/tmp/lyrelle-pw-XXXXXX";
    // mkdtemp writes the name it chose over the X's in place, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        failure_ = "cannot make a runtime folder";
        return;
    }
    runtimeDir_ = pattern;
    // The value is copied, because the pointer from getenv may not outlive the setenv below.
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) {
        hadRuntimeDir_ = true;
        previousRuntimeDir_ = previous;
    }
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);

    const auto configuration = runtimeDir_ / "config";
    if (!writeConfiguration(configuration)) {
        failure_ = "the daemon's configuration has no allowed-rates line to change";
        return;
    }
    const std::string log = (runtimeDir_ / "daemon.log").string();
    // WirePlumber remembers streams and sinks in the user's state folder: each daemon keeps its own,
    // so that no test restores what another one left.
    const std::string state = (runtimeDir_ / "state").string();
    group_ = fork();
    if (group_ == 0) {
        // The child leads a new process group whose id is its own pid, so the destructor can
        // signal the shell and both daemons through group_ without touching the test.
        setsid();
        // The shell's wait keeps the bus session open for as long as the two background processes
        // run.
        execlp("dbus-run-session", "dbus-run-session", "--", "sh", "-c",
               ("exec >'" + log + "' 2>&1; export XDG_STATE_HOME='" + state + "'; PIPEWIRE_CONFIG_DIR='" +
                configuration.string() + "' pipewire & sleep 0.3; wireplumber & wait")
                   .c_str(),
               nullptr);
        // Reached only when exec fails; _exit skips the exit handlers the child inherited from the
        // test process.
        _exit(127);
    }
    if (group_ < 0) {
        failure_ = "fork failed";
        return;
    }
    if (!eventually([&] { return std::filesystem::exists(runtimeDir_ / "pipewire-0"); }, 5000ms)) {
        failure_ = "the daemon did not open its socket";
        return;
    }
    if (!eventually([&] { return createSink(sinkName, "Test sink"); }, 5000ms)) {
        failure_ = "the null sink could not be created";
        return;
    }
    // WirePlumber links new streams to the default sink; wait until it has chosen ours.
    if (!eventually(
            [&] {
                return runCommand(std::string("wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null | grep -q ") +
                                  sinkName) == 0;
            },
            5000ms)) {
        failure_ = "WirePlumber did not pick the null sink as the default";
        return;
    }
    available_ = true;
}

PipeWireDaemon::~PipeWireDaemon() {
    if (group_ > 0) {
        kill(-group_, SIGTERM);
        int status = 0;
        waitpid(group_, &status, 0);
    }
    if (hadRuntimeDir_) {
        setenv("XDG_RUNTIME_DIR", previousRuntimeDir_.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    if (!runtimeDir_.empty()) {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDir_, ignored);
    }
}

} // namespace lyrelle::test
