/*
 * Drives the player's QML controls with real mouse and key events and checks both what they draw
 * and what reaches the engine. A test builds its window first, then starts playback, answers the
 * pending resolution by hand, and feeds engine statuses that the player reads when polled. Events
 * then travel from the control through the player or the settings to the scripted engine, which
 * records loads, seeks and applied volumes. Download clicks end in a list of recorded actions
 * instead. Most steps settle the scene before the next check, since bindings and store loads may
 * finish later.
 */
#include "Audio/PlaybackController.hpp"
#include "Library/Format.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppCommand.hpp"
#include "Model/AppSettings.hpp"
#include "Model/HeldStoreBridge.hpp"
#include "Model/PlaybackModel.hpp"
#include "Views/Player/CurrentDownloadVM.hpp"
#include "Views/Shell/CommandsListModel.hpp"
#include "Views/ViewFixture.hpp"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>

namespace lyrelle {
namespace {

// The player's controls side by side over the model's real player, whose engine the test scripts.
class PlayerControlsTest : public test::SessionViewFixture {
protected:
    // From here on a track asked of the player waits until the test answers its request, so the
    // time before anything is loaded can be inspected.
    PlayerControlsTest() { resolver.serve(app.playback()); }

    // The seek bar is 200 pixels wide and most tests report a track of 200 seconds, so one pixel
    // stands for one second. The download button's track is bound to the player's, so it follows
    // the queue without help from the tests.
    QQuickWindow& controls() {
        return scene(R"(
            Window {
                width: 760; height: 80; color: "white"
                Row {
                    spacing: 12
                    SeekBar { objectName: "seekBar"; width: 200 }
                    TransportButtons { objectName: "transport" }
                    VolumeSlider { objectName: "volume" }
                    SourceLabel { objectName: "source" }
                    QualityLabel { objectName: "quality" }
                    CurrentDownloadButton { objectName: "download"; trackID: AppContext.app.playback.currentTrackID }
                }
            })");
    }

    // The player's engine (`engine` names the QML engine here).
    test::ScriptedEngine& scripted() const { return *test::ModelFixture::engine; }

    // The lookup is dereferenced unchecked: the ID must be in the fixture's library.
    Track track(const std::string& id) const { return *store().track(id); }

    // Plays t0 then t1 from `kind`; the first stays loading until the test says what the engine does.
    void play(SourceKind kind = SourceKind::stream, bool rendition = false) {
        // Only the first track's request is answered. The engine has then been given a load, which
        // report() relies on.
        app.playback().play({track("t0"), track("t1")}, 0, false);
        resolver.succeed(0, kind, rendition);
        settle();
    }

    // The engine's status, as the player's next poll reads it.
    void report(double position, double duration, bool buffering = false, double buffered = 0) {
        // The status takes the token of the newest load to show that it speaks of that one.
        // Without a load, back() would read an empty vector, so play() has to come first.
        scripted().currentStatus.token = scripted().loads.back().token;
        scripted().currentStatus.position = position;
        scripted().currentStatus.duration = duration;
        scripted().currentStatus.isBuffering = buffering;
        scripted().currentStatus.bufferedFraction = buffered;
        scripted().currentStatus.info = DecoderInfo{.sampleRate = 44100,
                                                    .channels = 2,
                                                    .bitDepth = std::nullopt,
                                                    .lengthFrames = 0,
                                                    .formatID = "flac"};
        app.playback().poll();
        settle();
    }

    // The click goes to the item's own window, so it works for whichever scene a test has built. A
    // disabled item gets the event too, which lets a test prove that it ignores it.
    void click(QQuickItem* item) {
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre(*item));
        settle();
    }

    // A point of the seek bar, `x` from its left edge.
    QPoint onBar(double x) const {
        // Mouse events take window coordinates, so the point is mapped out of the bar. An `x`
        // beyond the bar's width is allowed and gives a point to its right.
        QQuickItem* bar = find("seekBar");
        return bar->mapToScene(QPointF(x, bar->height() / 2)).toPoint();
    }

    test::ManualResolver resolver;
};

// Being disabled is not enough: the test also clicks, and then looks at the engine to make sure
// that no load or seek got through.
TEST_F(PlayerControlsTest, WithoutATrackTheSeekBarAndTheButtonsDoNothing) {
    window = &controls();
    EXPECT_FALSE(find("seekBar")->isEnabled());
    for (const char* name : {"shuffleButton", "previousButton", "playButton", "nextButton", "repeatButton"}) {
        EXPECT_FALSE(find(name)->isEnabled()) << name;
    }
    click(find("playButton"));
    QTest::mouseClick(window, Qt::LeftButton, {}, onBar(100));
    settle();
    EXPECT_TRUE(scripted().loads.empty());
    EXPECT_TRUE(scripted().seeks.empty());
    EXPECT_FALSE(find("seekKnob")->isVisible());
    EXPECT_FALSE(find("source")->isVisible());
    EXPECT_FALSE(find("quality")->isVisible());
}

TEST_F(PlayerControlsTest, ADragSeeksOnceOnReleaseWhereThePointerLeftIt) {
    window = &controls();
    play();
    report(10, 200);
    QQuickItem* played = find("seekPlayed");
    EXPECT_DOUBLE_EQ(played->width(), 10);

    // While the button is down, the bar shows the pointer and the player keeps its own position.
    // At 150 pixels the accessible value is already 2:30 of 3:20, although the engine last
    // reported 10 s.
    QTest::mousePress(window, Qt::LeftButton, {}, onBar(50));
    QTest::mouseMove(window, onBar(120));
    QTest::mouseMove(window, onBar(150));
    settle();
    EXPECT_TRUE(scripted().seeks.empty()) << "the position does not move while the pointer does";
    EXPECT_DOUBLE_EQ(played->width(), 150);
    EXPECT_TRUE(find("seekKnob")->isVisible());
    EXPECT_EQ(find("seekBar")->property("accessibleValue").toString(), QStringLiteral("2:30 sur 3:20"));
    QTest::mouseRelease(window, Qt::LeftButton, {}, onBar(150));
    // The new position comes back from the player's own thread, late on a loaded machine.
    settleUntil([&] { return app.playback().position() == 150; }, "the seek's position");
    // One entry only: the points passed on the way, 50 and 120, must not have been sent.
    EXPECT_EQ(scripted().seeks, std::vector<double>{150});
    EXPECT_DOUBLE_EQ(app.playback().position(), 150);

    // A plain click seeks where it lands; beyond the end, to the end.
    QTest::mouseClick(window, Qt::LeftButton, {}, onBar(30));
    // The press lands on the bar, so the bar keeps receiving the pointer after it leaves. The
    // release at 260 is clamped to the full width, which is 200 s.
    QTest::mousePress(window, Qt::LeftButton, {}, onBar(190));
    QTest::mouseMove(window, onBar(260));
    QTest::mouseRelease(window, Qt::LeftButton, {}, onBar(260));
    settle();
    EXPECT_EQ(scripted().seeks, (std::vector<double>{150, 30, 200}));
}

TEST_F(PlayerControlsTest, ArrowKeysStepTenSecondsThroughThePlayer) {
    window = &controls();
    play();
    report(42, 200);
    QQuickItem* bar = find("seekBar");
    // Keys go to the item with active focus; without this line the arrows would not reach the bar.
    bar->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(scripted().seeks, std::vector<double>{52});
    // No status is reported between the keys, so each step must start from where the last seek
    // went: 42 to 52, back to 42, then 32. Starting from the last report would give 32 for both
    // left arrows.
    QTest::keyClick(window, Qt::Key_Left);
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_EQ(scripted().seeks, (std::vector<double>{52, 42, 32}));
}

// One step for the seek bar's arrows, the seek commands (menu and keys) and the commands' titles.
TEST_F(PlayerControlsTest, TheSeekBarAndTheSeekCommandsMoveByTheOneStepTheirTitlesName) {
    window = &controls();
    play();
    report(42, 200);
    find("seekBar")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Left);
    CommandsListModel commands;
    commands.setContext(&context);
    // Puts the position at 100 before each command, so both are measured from the same place
    // instead of the second undoing the first.
    report(100, 200);
    commands.trigger(QStringLiteral("seekForward"));
    report(100, 200);
    commands.trigger(QStringLiteral("seekBackward"));
    EXPECT_EQ(scripted().seeks,
              (std::vector<double>{42 + seekStepSeconds, 42, 100 + seekStepSeconds, 100 - seekStepSeconds}));
    // Expected texts are built from the constant, so a changed step has to show up in the titles
    // as well as in the seeks.
    const QString step = QString::number(seekStepSeconds);
    EXPECT_EQ(title(AppCommand::seekForward), "Avancer de " + step + " secondes");
    EXPECT_EQ(title(AppCommand::seekBackward), "Reculer de " + step + " secondes");
    QStringList menuTitles;
    // Keeps the list's own order, so the comparison also checks that forward comes before
    // backward.
    for (const CommandsListModel::Item& item : commands.items()) {
        if (item.actionId == "seekForward" || item.actionId == "seekBackward") {
            menuTitles.append(item.title);
        }
    }
    EXPECT_EQ(menuTitles, (QStringList{title(AppCommand::seekForward), title(AppCommand::seekBackward)}));
}

// Half of a 200-pixel bar is 100. The position stays at 0 so that only the arriving part changes
// between the two reports.
TEST_F(PlayerControlsTest, BufferedLayerShowsWhileAStreamArrives) {
    window = &controls();
    play();
    QQuickItem* buffered = find("seekBuffered");
    report(0, 200, false, 0.5);
    EXPECT_TRUE(buffered->isVisible());
    EXPECT_DOUBLE_EQ(buffered->width(), 100);
    report(0, 200, false, 1);
    EXPECT_FALSE(buffered->isVisible()) << "all of it arrived";
}

TEST_F(PlayerControlsTest, TransportButtonsActOnThePlayerAndShowItsModes) {
    window = &controls();
    play();
    report(5, 200);
    QQuickItem* playButton = find("playButton");
    ASSERT_TRUE(app.playback().isPlaying());
    EXPECT_EQ(find("playSymbol")->property("name").toString(), "pause.fill");
    // Reads the map afresh at each call, so the same helper serves before and after a click.
    const auto shown = [&](const char* field) {
        return find("transport")->property("shown").toMap()[field].toString();
    };
    EXPECT_EQ(shown("playLabel"), "Pause");

    // Same position as before, only waiting: the spinner takes the place of the symbol and playing
    // stays true.
    report(5, 200, true);
    EXPECT_TRUE(find("playSpinner")->isVisible()) << "playing while the stream waits";
    EXPECT_FALSE(find("playSymbol")->isVisible());
    // No new status follows the click, so the engine still says it is buffering. The spinner can
    // only have gone because the player is paused.
    click(playButton);
    EXPECT_FALSE(app.playback().isPlaying());
    EXPECT_FALSE(find("playSpinner")->isVisible()) << "paused, though still buffering";
    EXPECT_EQ(find("playSymbol")->property("name").toString(), "play.fill");
    EXPECT_EQ(shown("playLabel"), "Lecture");

    click(find("nextButton"));
    EXPECT_EQ(app.playback().queue().index(), 1);
    click(find("previousButton"));
    EXPECT_EQ(app.playback().queue().index(), 0);

    click(find("shuffleButton"));
    EXPECT_TRUE(app.playback().queue().shuffle());

    QQuickItem* repeat = find("repeatButton");
    std::vector<std::string> seen;
    // Three presses go through the whole cycle and end where it began, at off. Each entry joins
    // the player's mode, the button's symbol and the spoken value, so one that lags behind the
    // others shows in the comparison.
    for (int press = 0; press < 3; ++press) {
        click(repeat);
        seen.push_back(std::string(text(app.playback().queue().repeatMode())) + " " +
                       repeat->property("symbol").toString().toStdString() + " " +
                       shown("repeatValue").toStdString());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"all repeat toute la file", "one repeat.1 ce titre",
                                              "off repeat désactivée"}));
}

// The engine gets the square of the setting, while the sliders and the setting stay on the plain
// scale: 0.5 on the slider is 0.25 in the engine.
TEST_F(PlayerControlsTest, TwoVolumeSlidersFollowOneSettingThatReachesTheEngineSquared) {
    window = &scene(R"(
        Window {
            width: 400; height: 80; color: "white"
            Column {
                VolumeSlider { objectName: "first"; sliderWidth: 160 }
                VolumeSlider { objectName: "second" }
            }
        })");
    AppSettings& settings = app.settings();
    settings.setVolume(0.8);
    settle();
    QQuickItem* slider = find(find("first"), "volumeSlider");
    QQuickItem* other = find(find("second"), "volumeSlider");
    // Taken after the first setting has settled, as is the spy, so both count the drag alone.
    // Otherwise the change to 0.8 could be in one count and not in the other.
    const std::size_t before = scripted().applied.size();
    QSignalSpy changes(&settings, &AppSettings::volumeChanged);

    const QPoint start = slider->mapToScene(QPointF(slider->width() * 0.8, slider->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // Four moves of 12 pixels make 48, or 0.3 of a slider 160 pixels wide, which brings 0.8 to
    // about 0.5. The check below asks only for less than 0.6, leaving room for the handle's size
    // and the drag threshold.
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(window, start - QPoint(step * 12, 0));
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(48, 0));
    settle();
    const double volume = settings.volume();
    EXPECT_LT(volume, 0.6);
    EXPECT_DOUBLE_EQ(other->property("value").toDouble(), volume);
    ASSERT_GT(changes.count(), 0);
    // However many changes the drag causes, each must reach the engine exactly once, though two
    // sliders are bound to the setting.
    EXPECT_EQ(scripted().applied.size() - before, std::size_t(changes.count())) << "once per change";
    EXPECT_FLOAT_EQ(scripted().applied.back().volume, float(volume * volume));
}

// Follows one click rule through the setting, the symbol and the engine. The second click gives
// 0.8, not the 0.25 from before, and the engine then receives 0.8 * 0.8 = 0.64.
TEST_F(PlayerControlsTest, SpeakerClickMutesThenRestoresTheDefault) {
    window = &controls();
    app.settings().setVolume(0.25);
    settle();
    QQuickItem* icon = find("volumeIcon");
    QQuickItem* symbol = find("volumeSymbol");
    EXPECT_EQ(symbol->property("name").toString(), "speaker.wave.1.fill");
    click(icon);
    EXPECT_EQ(app.settings().volume(), 0);
    EXPECT_EQ(symbol->property("name").toString(), "speaker.slash.fill");
    EXPECT_FLOAT_EQ(scripted().applied.back().volume, 0);
    click(icon);
    EXPECT_EQ(app.settings().volume(), 0.8);
    EXPECT_EQ(symbol->property("name").toString(), "speaker.wave.2.fill");
    EXPECT_FLOAT_EQ(scripted().applied.back().volume, 0.64F);
}

TEST_F(PlayerControlsTest, LabelsShowTheCatalogueUntilTheDecoderReportsThenWhatItDecoded) {
    window = &controls();
    // Starts playback without answering the resolver, unlike play(), so there is a current track
    // but no source yet. The catalogue is then all the quality label can go by.
    app.playback().play({track("t0")}, 0, false);
    settle();
    EXPECT_FALSE(find("source")->isVisible()) << "nothing loaded yet";
    QQuickItem* quality = find("quality");
    EXPECT_TRUE(quality->isVisible());
    EXPECT_EQ(quality->property("text").toString().toStdString(), Format::quality(track("t0")));

    resolver.succeed(0, SourceKind::stream, true);
    settle();
    EXPECT_EQ(find("sourceTitle")->property("text").toString(), QStringLiteral("Cluster · rendu AAC"));
    // The status names its format "flac", yet the label must begin with AAC: the resolver said
    // that this is a rendition, and that takes precedence.
    report(0, 200);
    EXPECT_TRUE(quality->property("text").toString().startsWith(QStringLiteral("AAC · ")))
        << quality->property("text").toString().toStdString();
}

TEST_F(PlayerControlsTest, DownloadButtonFollowsTheRunningDownloadThenShowsTheMark) {
    window = &controls();
    play();
    QQuickItem* offer = find("currentDownloadOffer");
    // The button shows nothing until its copy of the track has come from the store, so a click
    // without this wait could land on nothing.
    waitUntil([&] { return offer->isVisible(); }, "the current track's copy loads");
    click(offer);
    EXPECT_EQ(actions.calls.back(), "downloadTracks([t0])");

    // More bytes than the announced size, to check that the text stops at 100 % on screen too.
    app.setLiveProgress({{"t0", LiveProgress{.received = 12, .total = 10}}});
    settle();
    QQuickItem* ring = find("currentDownloadRing");
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(find<CurrentDownloadVM>("currentDownloadState")->help(),
              QStringLiteral("Téléchargement : 100 %"));

    // The download is queued, completed with a path, and only then is the live progress cleared.
    // The path matters because a finished state without a file would bring the offer back instead
    // of the mark.
    store().enqueueDownloads(std::vector<std::string>{"t0"});
    store().completeDownload("t0", "A/t0.flac", std::nullopt, std::nullopt, 10);
    app.setLiveProgress({});
    waitUntil([&] { return find("currentDownloadMark")->isVisible(); }, "the revision reloads the copy");
    EXPECT_FALSE(ring->isVisible());
}

TEST_F(PlayerControlsTest, AClickBetweenTwoLoadsDownloadsTheCurrentTrackNeverThePreviousOne) {
    window = &scene(R"(
        Window {
            width: 200; height: 120; color: "white"
            CurrentDownloadButton { objectName: "download"; anchors.centerIn: parent }
        })");
    test::HeldStoreBridge held(store());
    auto* state = find<CurrentDownloadVM>("currentDownloadState");
    // The bridge goes in before the first track ID is set, so that every load of this test waits
    // for the test's answer.
    state->setStoreBridge(held);
    QQuickItem* button = find("download");
    button->setProperty("trackID", "t0");
    ASSERT_TRUE(held.answer(0));
    settle();
    QQuickItem* offer = find("currentDownloadOffer");
    ASSERT_TRUE(offer->isVisible());

    // The load for t1 is now held. The button still draws t0's copy while its track ID already
    // says t1, which is the gap this test is about.
    button->setProperty("trackID", "t1");
    settle();
    EXPECT_TRUE(offer->isVisible()) << "the last copy stays shown between two loads";
    // The click is kept until t1's copy arrives, then carried out for t1, once. Acting at once
    // would download the track that was left; dropping the click would lose the request.
    click(offer);
    EXPECT_TRUE(actions.calls.empty()) << "t0's copy does not download for t1";
    // A late change of the library's revision may have asked again: only the newest load counts.
    ASSERT_FALSE(held.held.empty());
    // Answers from the front until nothing is held, so a second request for the same track cannot
    // leave the click waiting.
    while (!held.held.empty()) {
        held.answer(0);
    }
    settle();
    EXPECT_EQ(actions.calls, std::vector<std::string>{"downloadTracks([t1])"});
}

class PlayerControlsWithoutSessionTest : public test::ViewFixture {};

// The button has a track ID but no session behind it. It must load without failing, report "none"
// and leave its three faces hidden.
TEST_F(PlayerControlsWithoutSessionTest, DownloadButtonDrawsNothing) {
    window = &scene(R"(
        Window {
            width: 100; height: 40; color: "white"
            CurrentDownloadButton { objectName: "download"; trackID: "t0" }
        })");
    EXPECT_EQ(find<CurrentDownloadVM>("currentDownloadState")->kind(), "none");
    for (const char* name : {"currentDownloadRing", "currentDownloadMark", "currentDownloadOffer"}) {
        EXPECT_FALSE(find(name)->isVisible()) << name;
    }
}

} // namespace
} // namespace lyrelle
