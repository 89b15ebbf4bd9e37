#include "Support/ChildProcess.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/TempDir.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace lyrelle {
namespace {

constexpr std::string_view started = "[app] phase:";
constexpr std::string_view refusal = "Lyrelle est déjà ouvert sur le dossier de données";

// Launches of the application itself, each a process of its own over one user's folders, with no
// server (start-up ends signed out) and no sound server.
class DataFolderLockTest : public ::testing::Test {
protected:
    // On `bus`, or with no session bus at all; a session's own services keep their sockets in its
    // runtime folder.
    std::unique_ptr<test::ChildProcess> launch(const std::string& bus = {}) {
        const std::filesystem::path runtime = home / ("run-" + std::to_string(std::hash<std::string>()(bus)));
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        const std::string nowhere = "unix:path=" + (home / "no-bus").string();
        return std::make_unique<test::ChildProcess>(
            LYRELLE_APP_PATH, std::vector<std::string>{},
            std::map<std::string, std::optional<std::string>>{
                {"HOME", home.path().string()},
                {"XDG_DATA_HOME", (home / "data").string()},
                {"XDG_CONFIG_HOME", (home / "config").string()},
                {"XDG_CACHE_HOME", (home / "cache").string()},
                {"XDG_RUNTIME_DIR", runtime.string()},
                {"PIPEWIRE_RUNTIME_DIR", runtime.string()},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"DBUS_SESSION_BUS_ADDRESS", bus.empty() ? nowhere : bus},
                {"DBUS_SYSTEM_BUS_ADDRESS", nowhere},
            });
    }

    test::TempDir home;
};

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
    for (const Case& with : {Case{"no session bus", {}, {}},
                             Case{"two sessions", firstSession.address(), secondSession.address()}}) {
        SCOPED_TRACE(with.name);
        const auto first = launch(with.firstBus);
        ASSERT_TRUE(first->waitForOutput(started)) << first->output();

        const auto second = launch(with.secondBus);
        const auto status = second->wait();
        ASSERT_TRUE(status) << "the second launch runs beside the first:\n" << second->output();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << *status;
        EXPECT_NE(second->output().find(refusal), std::string::npos) << second->output();
        EXPECT_EQ(second->output().find(started), std::string::npos) << second->output();
    }
}

TEST_F(DataFolderLockTest, ACrashedInstanceKeepsNoLaunchOut) {
    const auto first = launch();
    ASSERT_TRUE(first->waitForOutput(started)) << first->output();
    first->signal(SIGKILL);
    ASSERT_TRUE(first->wait());

    const auto next = launch();
    EXPECT_TRUE(next->waitForOutput(started)) << next->output();
}

} // namespace
} // namespace lyrelle
