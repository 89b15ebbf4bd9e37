/*
 * Checks the command list behind the menus without loading the QML window. A table covers the
 * volume step alone; the fixture's tests trigger commands by identifier and read the outcome from
 * the rows, the application model, the settings, the scripted engine or the recorded action calls.
 * Those records build up during a test, so they are cleared wherever only the next commands should
 * count.
 */
#include "Audio/PlaybackController.hpp"
#include "Views/CommandRules.hpp"
#include "Views/CommandsModel.hpp"
#include "Views/ViewFixture.hpp"

#include <QSignalSpy>
#include <cmath>
#include <limits>

namespace lyrelle {
namespace {

using Phase = AppModel::Phase;

TEST(CommandRules, VolumeStepsStayWithinTheirBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double volume;
        bool up;
        double stepped;
    };
    // A step is 0.06 and the result is held between 0 and 1: 0.97 up would be 1.03 and gives 1.0,
    // 0.05 down would be -0.01 and gives 0.0. A volume that is not a number goes to the bound in
    // the direction of the step. NaN never compares equal, so one that leaked through would fail
    // the check.
    const Row rows[] = {
        {0.5, true, 0.56},  {0.97, true, 1.0},  {1.0, true, 1.0},  {nan, true, 1.0},
        {0.5, false, 0.44}, {0.05, false, 0.0}, {0.0, false, 0.0}, {nan, false, 0.0},
    };
    for (const Row& row : rows) {
        EXPECT_DOUBLE_EQ(CommandRules::volumeStep(row.volume, row.up), row.stepped)
            << row.volume << (row.up ? " up" : " down");
    }
}

// The menu bar's rows over a model that is not started, with the real player over a scripted engine.
class MenuCommandsTest : public test::ViewFixture {
protected:
    // The context belongs to the base fixture, so it already exists when this constructor runs,
    // and the commands have it before any test body starts.
    MenuCommandsTest() { commands.setContext(&context); }

    // Searches the rows again on each call, so an assertion made after a change reads the row as
    // it is then. An unknown identifier throws, which fails the test.
    const CommandsModel::Item& item(const QString& actionId) const {
        for (const CommandsModel::Item& made : commands.items()) {
            if (made.actionId == actionId) {
                return made;
            }
        }
        throw std::runtime_error("no item " + actionId.toStdString());
    }

    // A track is current, loading (its resolution is never answered).
    void playOne() {
        app.playback().configure(
            resolver.function(), [](const Track&) { return true; }, [] { return true; });
        Track track;
        track.id = "t1";
        track.title = "Un";
        // Not paused afterwards: play/pause already reads "Pause" at this point, although the
        // track is still loading.
        app.playback().play({track}, 0, false);
    }

    CommandsModel commands;
    test::ManualResolver resolver;
};

TEST_F(MenuCommandsTest, TheMenusListTheirItemsInOrderWithTheirShortcuts) {
    QStringList listed;
    for (const CommandsModel::Item& made : commands.items()) {
        // Each row is flattened to one string, so a single comparison covers order, menu,
        // separators, titles and shortcuts. A leading dash marks a separator above the row, and a
        // row without a shortcut gets no brackets.
        listed.append((made.separatorAbove ? "— " : "") + made.menu + ": " + made.title +
                      (made.shortcutText.isEmpty() ? "" : " [" + made.shortcutText + "]"));
    }
    const QStringList expected{
        "file: Ouvrir des fichiers audio… [Ctrl+O]",
        "file: Nouvelle liste de lecture… [Ctrl+N]",
        "— file: Réglages… [Ctrl+,]",
        "— file: Quitter [Ctrl+Q]",
        "view: Afficher la lecture en cours [Ctrl+Maj+P]",
        "view: Afficher la file d’attente [Ctrl+Alt+U]",
        "view: Mini-lecteur [Ctrl+Maj+M]",
        "— view: Rechercher [Ctrl+F]",
        "playback: Lecture [Espace]",
        "playback: Piste suivante [Ctrl+→]",
        "playback: Piste précédente [Ctrl+←]",
        "— playback: Avancer de 10 secondes [Ctrl+Maj+→]",
        "playback: Reculer de 10 secondes [Ctrl+Maj+←]",
        "— playback: Augmenter le volume [Ctrl+↑]",
        "playback: Baisser le volume [Ctrl+↓]",
        "— playback: Lecture aléatoire [Ctrl+Alt+S]",
        "playback: Répétition : désactivée [Ctrl+Alt+R]",
        "— playback: Ajouter aux favoris [Ctrl+L]",
        "playback: Télécharger le titre en cours [Ctrl+D]",
        "library: Synchroniser maintenant [Ctrl+R]",
        "library: Tout resynchroniser",
        "— library: Mode hors ligne",
        "library: Téléchargés seulement",
        "— library: Téléchargements [Ctrl+Alt+J]",
    };
    EXPECT_EQ(listed, expected);
    // The sequence is the portable form of the shortcut, while the text shown is translated:
    // "Space" here is "Espace" in the list above.
    EXPECT_EQ(item("downloads").sequence, "Ctrl+Alt+J");
    EXPECT_EQ(item("settings").sequence, "Ctrl+,");
    EXPECT_EQ(item("playPause").sequence, "Space");
    EXPECT_TRUE(item("forcedOffline").checkable);
    EXPECT_FALSE(item("sync").checkable);
}

TEST_F(MenuCommandsTest, AStoredShortcutReplacesTheDefaultUntilItIsRemoved) {
    QSignalSpy changed(&commands, &QAbstractItemModel::dataChanged);
    const ShortcutSpec optionP{.key = "p", .command = true, .option = true};
    const ShortcutSpec commandReturn{.key = "return", .command = true};
    // The control flag is distinct from command: it becomes Qt's Meta modifier, while command
    // becomes Qt's Control modifier.
    const ShortcutSpec controlShiftK{.key = "k", .shift = true, .control = true};
    app.settings().setShortcuts(
        {{"showNowPlaying", optionP}, {"find", commandReturn}, {"sync", controlShiftK}});
    EXPECT_EQ(item("showNowPlaying").shortcutText, "Ctrl+Alt+P");
    struct Row {
        const char* actionId;
        QKeySequence bound;
    };
    // The last row has no stored shortcut and must keep its default next to the three replaced
    // ones.
    const Row rows[] = {
        {"showNowPlaying", QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_P)},
        {"find", QKeySequence(Qt::ControlModifier | Qt::Key_Return)},
        {"sync", QKeySequence(Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_K)},
        {"cycleRepeat", QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_R)},
    };
    for (const Row& row : rows) {
        // Compared as key sequences, not as strings, so the spelling or order of the modifiers
        // does not matter.
        EXPECT_EQ(QKeySequence::fromString(item(row.actionId).sequence, QKeySequence::PortableText),
                  row.bound)
            << row.actionId;
    }
    // Only the three replaced rows announce a change; rows that keep their shortcut stay silent.
    EXPECT_EQ(changed.count(), 3) << "one row each";

    app.settings().setShortcuts({});
    EXPECT_EQ(item("showNowPlaying").shortcutText, "Ctrl+Maj+P");
    EXPECT_EQ(item("showNowPlaying").sequence, "Ctrl+Shift+P");
}

TEST_F(MenuCommandsTest, TitlesFollowThePlayer) {
    QSignalSpy changed(&commands, &QAbstractItemModel::dataChanged);
    playOne();
    EXPECT_EQ(item("playPause").title, "Pause");
    commands.trigger("playPause");
    EXPECT_EQ(item("playPause").title, "Lecture");
    EXPECT_FALSE(app.playback().isPlaying());

    commands.trigger("toggleShuffle");
    EXPECT_EQ(item("toggleShuffle").title, "Désactiver la lecture aléatoire");
    commands.trigger("toggleShuffle");
    EXPECT_EQ(item("toggleShuffle").title, "Lecture aléatoire");

    QStringList repeats;
    // Repeat starts off, so three steps go through the whole queue and the single track and end at
    // off again.
    for (int step = 0; step < 3; ++step) {
        commands.trigger("cycleRepeat");
        repeats.append(item("cycleRepeat").title);
    }
    EXPECT_EQ(repeats, (QStringList{"Répétition : toute la file", "Répétition : ce titre",
                                    "Répétition : désactivée"}));
    EXPECT_GT(changed.count(), 0);
}

TEST_F(MenuCommandsTest, VolumeStepsAreAppliedToThePlayerEvenAtTheirBound) {
    app.settings().setVolume(0.97);
    // Cleared after the volume is set, so the size checked below counts only what the two steps
    // send to the engine.
    UnstartedModel::engine->forget();
    commands.trigger("volumeUp");
    EXPECT_DOUBLE_EQ(app.settings().volume(), 1.0);
    // The setting is already 1.0 and cannot change, but the step must still reach the engine a
    // second time.
    commands.trigger("volumeUp");
    EXPECT_DOUBLE_EQ(app.settings().volume(), 1.0);
    ASSERT_EQ(UnstartedModel::engine->applied.size(), 2u) << "applied again at the bound";
    EXPECT_FLOAT_EQ(UnstartedModel::engine->applied.back().volume, 1.0F);

    app.settings().setVolume(0.05);
    commands.trigger("volumeDown");
    EXPECT_DOUBLE_EQ(app.settings().volume(), 0.0);
    EXPECT_FLOAT_EQ(app.playback().settings().volume, 0.0F);
}

TEST_F(MenuCommandsTest, NewPlaylistIsOfferedOnlyWithALibraryOpen) {
    for (const Phase phase : {Phase::launching, Phase::signedOut}) {
        app.setPhase(phase);
        EXPECT_FALSE(item("newPlaylist").enabled);
        // Triggered although the row is disabled: the command itself has to refuse, not only its
        // menu entry.
        commands.trigger("newPlaylist");
        EXPECT_FALSE(request.pending());
    }
    app.setPhase(Phase::ready);
    EXPECT_TRUE(item("newPlaylist").enabled);
    commands.trigger("newPlaylist");
    // Fatal, because the next line dereferences the request's tracks. The list is there but empty,
    // as the new playlist starts with no tracks.
    ASSERT_TRUE(request.pending());
    EXPECT_TRUE(request.tracks()->empty());
}

TEST_F(MenuCommandsTest, TrackItemsNeedACurrentTrackButTheQueueTogglesAnyway) {
    // With no current track, the three track commands do nothing, while the queue flag flips from
    // false to true.
    for (const char* id : {"toggleFavorite", "downloadCurrent", "showNowPlaying", "showQueue"}) {
        commands.trigger(id);
    }
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_FALSE(app.showNowPlaying());
    EXPECT_TRUE(app.showQueue());

    playOne();
    // The queue command is left out this time because triggering it again would hide the queue.
    for (const char* id : {"toggleFavorite", "downloadCurrent", "showNowPlaying"}) {
        commands.trigger(id);
    }
    // Calls are recorded in the order of the loop. Showing the player adds none, as it only
    // changes the application model.
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"toggleFavorite([t1])", "downloadTracks([t1])"}));
    EXPECT_TRUE(app.showNowPlaying());
}

TEST_F(MenuCommandsTest, OfflineModeRefreshesTheAccountOnlyWhenLeft) {
    commands.trigger("forcedOffline");
    // The choice is stored before connectivity is told. Turning the mode off makes the same two
    // calls with false and then adds the account refresh.
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"storeForcedOffline(true)", "setConnectivityForcedOffline(true)"}));
    EXPECT_TRUE(item("forcedOffline").checked);
    actions.calls.clear();
    commands.trigger("forcedOffline");
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"storeForcedOffline(false)", "setConnectivityForcedOffline(false)",
                                        "refreshAccount"}));
    EXPECT_FALSE(item("forcedOffline").checked);

    actions.calls.clear();
    commands.trigger("downloadedOnly");
    EXPECT_TRUE(app.settings().downloadedOnly());
    EXPECT_TRUE(item("downloadedOnly").checked);
    commands.trigger("sync");
    commands.trigger("fullSync");
    // The calls were last cleared before "downloadedOnly" was triggered, so this also shows that
    // the filter makes no action call of its own.
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"performSync", "performFullSync"}));
}

TEST_F(MenuCommandsTest, DownloadsOpensItsSectionAtTheRootAndClosesNowPlaying) {
    // Opens an album and the player first, so the command has both a path to empty and a view to
    // close.
    app.navigate(Route{Route::Kind::album, "al1"});
    app.setShowNowPlaying(true);
    commands.trigger("downloads");
    EXPECT_TRUE(app.path().isEmpty());
    EXPECT_EQ(app.selection(), (SidebarItem{SidebarItem::Kind::downloads, {}}));
    EXPECT_FALSE(app.showNowPlaying());

    app.setSelection(SidebarItem{SidebarItem::Kind::albums, {}});
    // Created once the player is already closed: choosing downloads again must change the section
    // without announcing a change that did not happen.
    QSignalSpy nowPlaying(&app, &AppModel::showNowPlayingChanged);
    commands.trigger("downloads");
    EXPECT_EQ(app.selection(), (SidebarItem{SidebarItem::Kind::downloads, {}}));
    EXPECT_EQ(nowPlaying.count(), 0);
}

} // namespace
} // namespace lyrelle
