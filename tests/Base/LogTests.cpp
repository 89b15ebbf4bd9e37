/*
 * Checks the log's line format and that lines from several threads stay whole. Standard error is
 * redirected into a pipe, the log writes to it, and the captured text is then read back and
 * compared.
 */
#include "Base/Log.hpp"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lyrelle {
namespace {

// Points standard error at a pipe for the life of the object.
class CapturedStderr {
public:
    CapturedStderr() {
        EXPECT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);
        // Keeps a second descriptor for the real standard error, which the next call replaces.
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(pipe_[1], STDERR_FILENO);
    }
    ~CapturedStderr() {
        restore();
        ::close(pipe_[0]);
    }

    // Everything written so far; standard error is restored first.
    std::string take() {
        // Must come before reading: it closes both write ends of the pipe. While one stayed open,
        // read() would wait for more instead of returning 0.
        restore();
        std::string text;
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(pipe_[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }

private:
    void restore() {
        // Makes a second call harmless, as when the destructor follows take(); closing the same
        // numbers twice could hit descriptors reused since.
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            ::close(pipe_[1]);
            saved_ = -1;
        }
    }

    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

TEST(Log, WritesCategoryAndMessageAsOneLine) {
    CapturedStderr captured;
    Log::info("audio", "seek failed: délai dépassé");
    Log::info("audio", "");
    EXPECT_EQ(captured.take(), "[audio] seek failed: délai dépassé\n[audio] \n");
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
    constexpr int threads = 8;
    constexpr int linesPerThread = 100;
    CapturedStderr captured; // 800 short lines stay well below a pipe's capacity
    {
        // The threads are joined when this vector is destroyed at the end of the block, so every
        // line is written before take() runs.
        std::vector<std::jthread> writers;
        writers.reserve(threads);
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([t] {
                for (int i = 0; i < linesPerThread; ++i) {
                    Log::info("audio", "writer " + std::to_string(t) + " line " + std::to_string(i));
                }
            });
        }
    }
    const std::string text = captured.take();
    std::vector<int> next(threads, 0);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "[audio] writer %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < threads) << line;
        // Each writer's numbers must run 0, 1, 2 and so on, which catches lost, repeated and
        // reordered lines. Lines of different writers may alternate freely.
        EXPECT_EQ(i, next[t]++) << line;
    }
    // Nothing may follow the last newline.
    EXPECT_EQ(start, text.size());
    EXPECT_TRUE(std::all_of(next.begin(), next.end(), [](int n) { return n == linesPerThread; }));
}

} // namespace
} // namespace lyrelle
