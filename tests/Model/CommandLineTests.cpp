#include "Model/AppLaunch.hpp"
#include "Model/AppModel.hpp"
#include "Model/NowPlayingBridge.hpp"
#include "Model/PrivateBusConnections.hpp"
#include "Support/AudioFixtures.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace lyrelle {
namespace {

class CommandLineTest : public ::testing::Test, protected test::AppLaunch {
protected:
    // Runs the program to its end: its exit code, or -1 when it did not exit by itself.
    int exitCodeOf(test::ChildProcess& launched) {
        const auto status = launched.wait();
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
};

TEST_F(CommandLineTest, HelpAndVersionAnswerWithoutADisplayAndAnUnknownOptionIsRefused) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> said;
    };
    const std::string settingsFile =
        (home / "config" / "Lyrelle" / (AppModel::isDebugBuild ? "Lyrelle Debug.conf" : "Lyrelle.conf"))
            .string();
    const std::vector<Case> cases{
        {{"--help"},
         0,
         {"Utilisation : lyrelle [OPTION…] [FICHIER…]", settingsFile, "LyrelleServer=https://"}},
        {{"-h"}, 0, {"Utilisation : lyrelle"}},
        {{"--version"}, 0, {"Lyrelle " LYRELLE_VERSION "\n"}},
        {{"--bogus"}, 2, {"option inconnue « --bogus »", "lyrelle --help"}},
        {{"-x", "--help"}, 2, {"option inconnue « -x »"}},
        {{"--", "--help"}, -1, {}},
    };
    for (const Case& with : cases) {
        SCOPED_TRACE(with.arguments.back());
        // No display: help and the version must not need one. The refusal comes once the toolkit has
        // taken its own options, so it runs on the offscreen platform.
        const bool answersAlone = with.exitCode == 0;
        const auto launched = launch(
            {}, with.arguments, {{"QT_QPA_PLATFORM", answersAlone ? "xcb" : "offscreen"}, {"DISPLAY", {}}});
        if (with.exitCode < 0) {
            // After "--" every argument is a file: the player starts.
            EXPECT_TRUE(launched->waitForOutput(started)) << launched->output();
            continue;
        }
        EXPECT_EQ(exitCodeOf(*launched), with.exitCode) << launched->output();
        for (const std::string& text : with.said) {
            EXPECT_NE(launched->output().find(text), std::string::npos) << text << " in:\n"
                                                                        << launched->output();
        }
        EXPECT_EQ(launched->output().find(started), std::string::npos) << launched->output();
    }
}

TEST_F(CommandLineTest, AFileGivenOnTheCommandLinePlays) {
    test::PrivateBusConnections bus;
    const auto fixture = test::makeAudioFixture(home / "music", {.format = test::FixtureFormat::flac16});
    std::vector<std::string> arguments{fixture.path.string()};
    if constexpr (AppModel::isDebugBuild) {
        // The launch overrides of a debug build are options, not files.
        arguments.insert(arguments.begin(), "--LyrelleRoute=history");
    }
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    const auto launched = launch(bus.address(), arguments);
    ASSERT_TRUE(launched->waitForOutput(started)) << launched->output();

    // What the desktop's media controls read: the file's track, playing.
    const auto property = [&](const QString& name) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            NowPlayingBridge::defaultServiceName(), QString::fromLatin1(NowPlayingBridge::objectPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QString::fromLatin1(NowPlayingBridge::playerInterface) << name;
        return client.call(call).arguments().value(0).value<QDBusVariant>().variant();
    };
    const QString title = QString::fromStdString(fixture.path.stem().string());
    EXPECT_TRUE(test::spinUntil([&] {
        const auto metadata =
            qdbus_cast<QVariantMap>(property(QStringLiteral("Metadata")).value<QDBusArgument>());
        return metadata.value(QStringLiteral("xesam:title")).toString() == title;
    })) << launched->output();
    EXPECT_EQ(launched->output().find("option inconnue"), std::string::npos) << launched->output();
}

} // namespace
} // namespace lyrelle
