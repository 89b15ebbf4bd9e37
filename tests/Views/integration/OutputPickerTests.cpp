/*
 * Checks the output picker of the settings window against real PipeWire sinks instead of fakes.
 * The fixture builds a model whose engine and output list talk to a private daemon, while
 * connectivity, credentials and background work stay in test doubles. The test adds a second sink,
 * waits until the model sees it, opens the window, reads the picker's rows, then activates one and
 * follows the choice into the settings, the current device and the picker itself.
 */
#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "Model/SystemAudioOutputs.hpp"
#include "Support/PipeWireDaemon.hpp"
#include "Views/Settings/SettingsWindowFixture.hpp"

#include <cstdlib>

namespace lyrelle {
namespace {

constexpr const char* otherSink = "lyrelle-other-sink";

// A model that plays on the outputs of a private PipeWire daemon, which starts first and stops last.
class PipeWireModel : public test::ModelFixture {
protected:
    // The daemon member is destroyed before the base fixture's members, so the model has to go
    // here, while the daemon still runs.
    ~PipeWireModel() override { model.reset(); }

    AppModel& viewedModel() {
        auto ownEngine = std::make_unique<AudioEngine>();
        // The outputs hold on to the engine made just above; moving both unique_ptrs into the
        // parts leaves the engine at the same address.
        auto ownOutputs = std::make_unique<SystemAudioOutputs>(*ownEngine);
        model = std::make_unique<AppModel>(
            defaults,
            AppModel::Parts{
                .connectivity = std::make_unique<Connectivity>(std::make_unique<test::FakePathMonitor>()),
                .engine = std::move(ownEngine),
                .outputs = std::move(ownOutputs),
                .credentials = std::make_unique<MemoryCredentialStore>(),
                .work = std::make_unique<ManualExecutor>(),
                .timings = timings,
            });
        return *model;
    }

    test::PipeWireDaemon daemon;
};

class OutputPickerTest : public test::SettingsWindowOver<test::ViewsOver<PipeWireModel>> {
protected:
    void SetUp() override {
        if (!daemon.available()) {
            // With CI set to "true" a missing daemon fails the test, so it can't drop out
            // unnoticed; elsewhere it only skips.
            const char* ci = std::getenv("CI");
            if (ci != nullptr && std::string(ci) == "true") {
                FAIL() << "no private PipeWire daemon: " << daemon.failure();
            }
            GTEST_SKIP() << "no private PipeWire daemon: " << daemon.failure();
        }
    }
};

TEST_F(OutputPickerTest, ListsTheDaemonsSinksAndChoosingOneMovesThePlayerThere) {
    ASSERT_TRUE(test::PipeWireDaemon::createSink(otherSink, "Autre sortie"));
    ASSERT_TRUE(
        test::eventually([&] { return app.outputs().outputDevices().size() == 2; }, test::realTimeLimit));
    open();

    auto* picker = item(QStringLiteral("outputPicker"));
    const QStringList texts = test::rowTexts(*picker->property("model").value<QAbstractItemModel*>());
    // Two sinks give four rows: the system default, a row with empty text, then the devices in
    // either order.
    ASSERT_EQ(texts.size(), 4) << texts.join(u" | ").toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("Sortie du système (Test sink)"));
    EXPECT_EQ(texts[1], QString());
    EXPECT_TRUE(texts.contains(QStringLiteral("Test sink — Virtuel")));
    const qsizetype other = texts.indexOf(QStringLiteral("Autre sortie — Virtuel"));
    // indexOf gives -1 for a missing row, which this check catches too.
    ASSERT_GE(other, 2);
    EXPECT_EQ(picker->property("currentIndex").toInt(), 0);
    EXPECT_EQ(text(QStringLiteral("currentRateValue")), QStringLiteral("48 kHz"));
    EXPECT_EQ(text(QStringLiteral("offeredRatesValue")),
              QStringLiteral("44,1 kHz, 48 kHz, 88,2 kHz, 96 kHz"));

    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, int(other)));
    settle();
    EXPECT_EQ(app.settings().outputDeviceUID(), QString::fromLatin1(otherSink));
    ASSERT_TRUE(app.currentOutputDevice().has_value());
    EXPECT_EQ(app.currentOutputDevice()->uid, otherSink);
    EXPECT_EQ(picker->property("currentIndex").toInt(), other);
    EXPECT_TRUE(app.toasts().isEmpty()) << "the engine moved to the sink";
}

} // namespace
} // namespace lyrelle
