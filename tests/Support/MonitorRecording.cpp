/*
 * Records what a PipeWire sink plays by running pw-record as a child process, then turns the file
 * into float samples with sox. Either finish or the destructor interrupts the child and waits for
 * it, which leaves no zombie.
 */
#include "Support/PipeWireTest.hpp"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lyrelle::test {

MonitorRecording::MonitorRecording(std::filesystem::path file, const std::string& sink)
    : file_(std::move(file)) {
    pid_ = fork();
    if (pid_ == 0) {
        execlp("pw-record", "pw-record", "-P", "{ stream.capture.sink=true }", "--target", sink.c_str(),
               "--rate", "48000", "--channels", "2", "--format", "f32", file_.c_str(), nullptr);
        // Reached only if the program could not be started; _exit keeps the child from running the
        // test process's exit handlers.
        _exit(127);
    }
    // Give the recorder time to link before the test plays.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

MonitorRecording::~MonitorRecording() {
    if (pid_ > 0) {
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

// Call at most once; the result is empty when sox fails.
std::vector<float> MonitorRecording::finish() {
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Tells the destructor that the child is already gone.
    pid_ = -1;
    const auto raw = std::filesystem::path(file_).replace_extension(".f32");
    if (runCommand("sox '" + file_.string() + "' -t f32 '" + raw.string() + "'") != 0) {
        return {};
    }
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Bytes left over after the last whole float are dropped.
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

} // namespace lyrelle::test
