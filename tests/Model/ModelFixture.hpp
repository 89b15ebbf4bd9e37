#pragma once

#include "Audio/PlaybackController.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/FakeAudioOutputs.hpp"
#include "Model/UserDefaults.hpp"
#include "Server/Connectivity.hpp"
#include "Server/MemoryCredentialStore.hpp"
#include "ServerDouble/ServerDouble.hpp"
#include "Support/Eventually.hpp"
#include "Support/FakeAuthenticator.hpp"
#include "Support/FakePathMonitor.hpp"
#include "Support/HeldSleeper.hpp"
#include "Support/PlaybackFakes.hpp"
#include "Support/TempDir.hpp"

#include <QCoreApplication>
#include <QSettings>
#include <QUrl>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace lyrelle::test {

// Lends the fixture's security key to each model built, so that it outlives them all.
class ForwardingAuthenticator final : public Authenticator {
public:
    explicit ForwardingAuthenticator(Authenticator& target) : target_(target) {}
    bool hasKey() override { return target_.hasKey(); }
    std::vector<KeyAssertion> getAssertions(const AssertionRequest& request,
                                            const std::optional<std::string>& pin,
                                            std::stop_token stop) override {
        return target_.getAssertions(request, pin, stop);
    }

private:
    Authenticator& target_;
};

// An application model over the server double (its address in the settings), a network path, an
// engine and outputs set by hand, and a work executor that runs only when the test says so. Its
// settings live in a file of a temporary folder; the tick never fires by itself.
class ModelFixture : public testing::Test {
protected:
    ModelFixture() {
        defaults.setString(QStringLiteral("serverURL"), QString::fromStdString(server.baseURL()));
    }

    AppModel& build(std::unique_ptr<CredentialStore> store = std::make_unique<MemoryCredentialStore>()) {
        auto ownPath = std::make_unique<FakePathMonitor>();
        auto ownEngine = std::make_unique<ScriptedEngine>();
        auto ownOutputs = std::make_unique<FakeAudioOutputs>();
        auto ownWork = std::make_unique<ManualExecutor>();
        path = ownPath.get();
        engine = ownEngine.get();
        outputs = ownOutputs.get();
        work = ownWork.get();
        outputs->devices = devices;
        model = std::make_unique<AppModel>(
            defaults, AppModel::Parts{
                          .connectivity = std::make_unique<Connectivity>(std::move(ownPath)),
                          .engine = std::move(ownEngine),
                          .outputs = std::move(ownOutputs),
                          .credentials = std::move(store),
                          .work = std::move(ownWork),
                          .timings = timings,
                          .notifier = std::move(notifier),
                          .authenticator = std::make_unique<ForwardingAuthenticator>(authenticator),
                          .clock = &clock,
                          .sleeper = &sleeper,
                          .openURL = [this](const QUrl& url) { openedURLs.append(url); },
                      });
        return *model;
    }

    // Runs start-up to its end: its work off the main thread, then what that hands back.
    void start() {
        model->start();
        work->runPending();
        QCoreApplication::processEvents();
    }

    // Processes the main thread's events and the model's work until `condition` holds.
    template <class Condition> void waitUntil(Condition condition, const char* what) {
        const bool held = test::eventually(
            [&] {
                work->runPending();
                QCoreApplication::processEvents();
                return condition();
            },
            std::chrono::seconds(20));
        ASSERT_TRUE(held) << what;
    }

    TempDir folder;
    QSettings settings{QString::fromStdString((folder / "Lyrelle.conf").string()), QSettings::IniFormat};
    UserDefaults defaults{settings};
    ServerDouble server;
    // Handed to the next model built.
    std::unique_ptr<DownloadNotifier> notifier;
    Timings timings{.tick = std::chrono::hours(1),
                    .toast = std::chrono::milliseconds(40),
                    .errorToast = std::chrono::milliseconds(70)};
    static OutputDevice device(std::uint32_t id, std::string uid, double rate, bool isDefault) {
        OutputDevice made;
        made.id = id;
        made.uid = std::move(uid);
        made.sampleRate = rate;
        made.isDefault = isDefault;
        return made;
    }

    // The system's output first, then a device the user may choose.
    std::vector<OutputDevice> devices{device(31, "speakers", 48000, true),
                                      device(32, "usb-dac", 44100, false)};

    // Sign-in: a software security key, time that moves only when the pairing's sleeps are
    // released, and the pages that were opened in the browser.
    FakeAuthenticator authenticator;
    FakeClock clock;
    HeldSleeper sleeper{clock};
    QList<QUrl> openedURLs;

    FakePathMonitor* path = nullptr;
    ScriptedEngine* engine = nullptr;
    FakeAudioOutputs* outputs = nullptr;
    ManualExecutor* work = nullptr;
    std::unique_ptr<AppModel> model;
};

} // namespace lyrelle::test
