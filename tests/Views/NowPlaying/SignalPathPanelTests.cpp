/*
 * Drives the rendered panel from a scripted engine and a hand-answered resolver, then reads the
 * texts its rows show. A track is played, the resolver answers where its bytes come from, report()
 * fills in the engine's status, and a poll carries that status through the player to the rows. The
 * order matters: report() copies the token of the latest load, so a track has to be played and
 * resolved before it is called. Settings reach the panel by a second path, partly through the
 * player's audio configuration and partly straight from the settings object.
 */
#include "Audio/PlaybackController.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppSettings.hpp"
#include "Views/ViewFixture.hpp"

#include <QTest>

namespace lyrelle {
namespace {

// The signal-path panel alone over the model's real player, whose engine the test scripts.
class SignalPathPanelTest : public test::SessionViewFixture {
protected:
    SignalPathPanelTest() { resolver.serve(app.playback()); }

    QQuickWindow& panel() {
        return scene("Window { width: 380; height: 700; color: \"black\"\n SignalPathPanel {} }");
    }

    test::ScriptedEngine& scripted() const { return *test::ModelFixture::engine; }

    // The engine plays the current load, opened at 44.1 kHz, on an output at `outputRate`.
    void report(double buffered, double outputRate) {
        // Ties the status to the latest load by its token. There must be a load already, as back()
        // has nothing to return from an empty container.
        scripted().currentStatus.token = scripted().loads.back().token;
        scripted().currentStatus.duration = 200;
        scripted().currentStatus.bufferedFraction = buffered;
        scripted().currentStatus.outputSampleRate = outputRate;
        scripted().currentStatus.info = DecoderInfo{
            .sampleRate = 44100, .channels = 2, .bitDepth = 16, .lengthFrames = 0, .formatID = "flac"};
        app.playback().poll();
        settle();
    }

    // The value shown in the row `label`; "(none)" without that row.
    QString value(const QString& label) const {
        // A row is looked up by object name, "row" plus its French label, so changing a label in
        // the panel breaks the lookups here.
        QQuickItem* row = find("row" + label);
        return row ? find(row, "value")->property("text").toString() : QStringLiteral("(none)");
    }

    test::ManualResolver resolver;
};

TEST_F(SignalPathPanelTest, NothingPlayingShowsOnlyItsEmptyState) {
    window = &panel();
    EXPECT_TRUE(find("signalPathEmpty")->isVisible());
    EXPECT_EQ(find("emptyTitle")->property("text").toString(), "Rien en lecture");
    EXPECT_FALSE(find("emptyMessage")->isVisible());
    EXPECT_FALSE(find("signalPathSections")->isVisible());
}

TEST_F(SignalPathPanelTest, RowsFollowTheStreamTheOutputAndTheSettings) {
    window = &panel();
    app.playback().play({*store().track("t0")}, 0, false);
    resolver.succeed(0, SourceKind::stream);
    settle();
    EXPECT_FALSE(find("signalPathEmpty")->isVisible());
    EXPECT_EQ(value("Format"), "FLAC");
    EXPECT_EQ(value("Conversion de fréquence"), "(none)") << "before the decoder opened the track";
    EXPECT_FALSE(find("signalPathSummary")->isVisible());

    report(0.5, 48000);
    EXPECT_EQ(value("Provenance"), "Cluster Quenbay (lecture en continu)");
    EXPECT_EQ(value("Reçu"), "50 %");
    EXPECT_EQ(value("Profondeur"), "16 bits");
    EXPECT_EQ(value("Conversion de fréquence"), "44,1 kHz → 48 kHz");
    EXPECT_TRUE(find("signalPathSummary")->isVisible());
    EXPECT_TRUE(find("signalPathSummary")->property("text").toString().contains("PipeWire"));

    // The output now runs at the file's own 44.1 kHz, so the row turns from a pair of rates to
    // "aucune" without a new load.
    report(0.75, 44100);
    EXPECT_EQ(value("Reçu"), "75 %");
    EXPECT_EQ(value("Conversion de fréquence"), "aucune");

    // As the audio settings page hands them to the player.
    const auto applySettings = [&] {
        app.playback().apply(app.settings().audioConfig());
        settle();
    };
    app.settings().setEqEnabled(true);
    applySettings();
    EXPECT_EQ(value("Égaliseur"), "activé");
    app.settings().setDirectMode(true);
    applySettings();
    // The volume needs no applySettings(): its row follows the setting itself.
    app.settings().setVolume(0.5);
    settle();
    // The equaliser setting is still on from above; direct mode overrides it in the row.
    EXPECT_EQ(value("Égaliseur"), "désactivé");
    EXPECT_EQ(value("Volume de l’app"), "50 %");
    EXPECT_TRUE(find("signalPathSummary")->property("text").toString().contains("Mode direct"));
}

} // namespace
} // namespace lyrelle
