/*
 * Launches the program twice on one data folder and checks who may run. A second launch that has
 * no bus in common with the first must give up with a message, while a first one that was killed
 * must not stop its successor. The evidence is each process's output and exit status.
 */
#include "Model/AppLaunch.hpp"
#include "Support/PrivateBus.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace lyrelle {
namespace {

constexpr std::string_view refusal = "Lyrelle est déjà ouvert sur le dossier de données";

class DataFolderLockTest : public ::testing::Test, protected test::AppLaunch {};

TEST_F(DataFolderLockTest, ALaunchThatCannotReachTheRunningInstanceSaysSoAndEnds) {
    // Two sessions of one user: each launch is alone on its own bus.
    const test::PrivateBus firstSession;
    const test::PrivateBus secondSession;
    ASSERT_FALSE(firstSession.address().empty()) << firstSession.failure();
    ASSERT_FALSE(secondSession.address().empty()) << secondSession.failure();
    struct Case {
        const char* name;
        std::string firstBus;
        std::string secondBus;
    };
    // With two empty addresses neither launch has a bus; with two different ones each has a bus
    // the other is not on. Both ways the second cannot hand over to the first.
    for (const Case& with : {Case{"no session bus", {}, {}},
                             Case{"two sessions", firstSession.address(), secondSession.address()}}) {
        SCOPED_TRACE(with.name);
        const auto first = launch(with.firstBus);
        ASSERT_TRUE(first->waitForOutput(started)) << first->output();

        const auto second = launch(with.secondBus);
        const auto status = second->wait();
        ASSERT_TRUE(status) << "the second launch runs beside the first:\n" << second->output();
        // WIFEXITED is tested first because a process ended by a signal has no exit code; a crash
        // must not pass for a refusal.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << *status;
        EXPECT_NE(second->output().find(refusal), std::string::npos) << second->output();
        EXPECT_EQ(second->output().find(started), std::string::npos) << second->output();
    }
}

TEST_F(DataFolderLockTest, ACrashedInstanceKeepsNoLaunchOut) {
    const auto first = launch();
    ASSERT_TRUE(first->waitForOutput(started)) << first->output();
    // SIGKILL cannot be caught, so the program gets no chance to clean up: whatever it held has to
    // go with the process.
    first->signal(SIGKILL);
    // The process must be gone before the next launch, which could otherwise still meet it
    // running.
    ASSERT_TRUE(first->wait());

    const auto next = launch();
    EXPECT_TRUE(next->waitForOutput(started)) << next->output();
}

} // namespace
} // namespace lyrelle
