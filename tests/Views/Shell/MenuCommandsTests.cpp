/*
 * Checks the application's commands at two levels. One fixture works on the list of commands
 * alone: it reads rows by their identifier, triggers them and looks at the settings, the player,
 * the model and the recorded `actions`. The other loads the real windows and reaches the same
 * commands through key presses and mouse clicks, which needs an active window before the first
 * key. Both use the real player with a resolver that never answers, so a track can be current,
 * playing or paused without any sound being loaded.
 */
#include "Audio/PlaybackController.hpp"
#include "Views/Shell/CommandRules.hpp"
#include "Views/Shell/CommandsListModel.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <cmath>
#include <limits>

namespace lyrelle {
namespace {

using Phase = AppModel::Phase;

// One track becomes current in the model's player, loading: its resolution is never answered.
void makeCurrent(AppModel& app, test::ManualResolver& resolver) {
    // Attached before `play`, so that the track's resolution goes to this resolver and stays open.
    resolver.serve(app.playback());
    Track track;
    track.id = "t1";
    track.title = "Un";
    // The player counts as playing from here on, although the track is still loading. That is why
    // the play item reads "Pause" right afterwards, and why `pauseOne` has to pause explicitly.
    app.playback().play({track}, 0, false);
}

TEST(CommandRules, VolumeStepsStayWithinTheirBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double volume;
        bool up;
        double stepped;
    };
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
    // The context is set before any test body runs, since the rows and `trigger` work on the state
    // it gives access to.
    MenuCommandsTest() { commands.setContext(&context); }

    // Returns a reference, so an unknown identifier throws, as there is no row to give back. The
    // tests call it again after each change and do not hold on to a row.
    const CommandsListModel::Item& item(const QString& actionId) const {
        for (const CommandsListModel::Item& made : commands.items()) {
            if (made.actionId == actionId) {
                return made;
            }
        }
        throw std::runtime_error("no item " + actionId.toStdString());
    }

    CommandsListModel commands;
    test::ManualResolver resolver;
};

TEST_F(MenuCommandsTest, TheMenusListTheirItemsInOrderWithTheirShortcuts) {
    QStringList listed;
    for (const CommandsListModel::Item& made : commands.items()) {
        // Flattens a row into one string, so that a single comparison covers order, separators,
        // menu, title and shortcut. The settings row, with a separator above and a shortcut,
        // becomes "— file: Réglages… [Ctrl+,]"; a row without a shortcut has no brackets.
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
    // `sequence` is the form that Qt parses, with untranslated key names, while `shortcutText` is
    // for reading: the same key is "Space" in one and "Espace" in the other.
    EXPECT_EQ(item("downloads").sequence, "Ctrl+Alt+J");
    EXPECT_EQ(item("settings").sequence, "Ctrl+,");
    EXPECT_EQ(item("playPause").sequence, "Space");
    EXPECT_TRUE(item("forcedOffline").checkable);
    EXPECT_FALSE(item("sync").checkable);
}

TEST_F(MenuCommandsTest, AStoredShortcutReplacesTheDefaultUntilItIsRemoved) {
    QSignalSpy changed(&commands, &QAbstractItemModel::dataChanged);
    // The stored modifiers carry other names than Qt's: `command` becomes Ctrl, `option` becomes
    // Alt and `control` becomes Meta, as the expected rows below show.
    const ShortcutSpec optionP{.key = "p", .command = true, .option = true};
    const ShortcutSpec commandReturn{.key = "return", .command = true};
    const ShortcutSpec controlShiftK{.key = "k", .shift = true, .control = true};
    app.settings().setShortcuts(
        {{"showNowPlaying", optionP}, {"find", commandReturn}, {"sync", controlShiftK}});
    EXPECT_EQ(item("showNowPlaying").shortcutText, "Ctrl+Alt+P");
    struct Row {
        const char* actionId;
        QKeySequence bound;
    };
    // cycleRepeat has no stored shortcut, so it has to keep its default, Ctrl+Alt+R, while the
    // other three change.
    const Row rows[] = {
        {"showNowPlaying", QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_P)},
        {"find", QKeySequence(Qt::ControlModifier | Qt::Key_Return)},
        {"sync", QKeySequence(Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_K)},
        {"cycleRepeat", QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_R)},
    };
    for (const Row& row : rows) {
        // Compared as parsed key sequences, so the order in which the modifiers are spelled does
        // not matter.
        EXPECT_EQ(QKeySequence::fromString(item(row.actionId).sequence, QKeySequence::PortableText),
                  row.bound)
            << row.actionId;
    }
    // Counted over the whole list: rows whose shortcut stays the same must not be announced as
    // changed.
    EXPECT_EQ(changed.count(), 3) << "one row each";

    // An empty map stores no shortcut at all, which brings every default back.
    app.settings().setShortcuts({});
    EXPECT_EQ(item("showNowPlaying").shortcutText, "Ctrl+Maj+P");
    EXPECT_EQ(item("showNowPlaying").sequence, "Ctrl+Shift+P");
}

TEST_F(MenuCommandsTest, TitlesFollowThePlayer) {
    QSignalSpy changed(&commands, &QAbstractItemModel::dataChanged);
    makeCurrent(app, resolver);
    EXPECT_EQ(item("playPause").title, "Pause");
    commands.trigger("playPause");
    EXPECT_EQ(item("playPause").title, "Lecture");
    EXPECT_FALSE(app.playback().isPlaying());

    // The shuffle title names what the next trigger will do, so it changes to "Désactiver…" once
    // shuffle is on. The repeat title below names the present mode instead.
    commands.trigger("toggleShuffle");
    EXPECT_EQ(item("toggleShuffle").title, "Désactiver la lecture aléatoire");
    commands.trigger("toggleShuffle");
    EXPECT_EQ(item("toggleShuffle").title, "Lecture aléatoire");

    QStringList repeats;
    // Three steps make a full round, from off to the whole queue, to this track and back to off,
    // so the last title equals the one at the start.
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
    // Discards what the engine has recorded up to now, so that the two entries counted below come
    // from the two triggers alone.
    UnstartedModel::engine->forget();
    commands.trigger("volumeUp");
    EXPECT_DOUBLE_EQ(app.settings().volume(), 1.0);
    // The setting is already 1.0 and does not change, but the engine still has to receive the
    // volume. A shortcut that stops at an unchanged setting would leave one entry instead of two.
    commands.trigger("volumeUp");
    EXPECT_DOUBLE_EQ(app.settings().volume(), 1.0);
    ASSERT_EQ(UnstartedModel::engine->applied.size(), 2u) << "applied again at the bound";
    EXPECT_FLOAT_EQ(UnstartedModel::engine->applied.back().volume, 1.0F);

    app.settings().setVolume(0.05);
    // 0.05 is less than one step, so it ends at exactly 0.0 and not below.
    commands.trigger("volumeDown");
    EXPECT_DOUBLE_EQ(app.settings().volume(), 0.0);
    EXPECT_FLOAT_EQ(app.playback().settings().volume, 0.0F);
}

TEST_F(MenuCommandsTest, NewPlaylistIsOfferedOnlyWithALibraryOpen) {
    for (const Phase phase : {Phase::launching, Phase::signedOut}) {
        app.setPhase(phase);
        EXPECT_FALSE(item("newPlaylist").enabled);
        // A disabled row is triggered on purpose: the command itself has to refuse, whatever
        // called it, and not rely on a greyed menu item.
        commands.trigger("newPlaylist");
        EXPECT_FALSE(request.pending());
    }
    app.setPhase(Phase::ready);
    EXPECT_TRUE(item("newPlaylist").enabled);
    commands.trigger("newPlaylist");
    ASSERT_TRUE(request.pending());
    // A request is pending with an empty list of tracks, which is not the same as no request. The
    // ASSERT above guards the dereference.
    EXPECT_TRUE(request.tracks()->empty());
}

TEST_F(MenuCommandsTest, TrackItemsNeedACurrentTrackButTheQueueTogglesAnyway) {
    // Four triggers without a current track: three have to do nothing, and only the queue panel
    // opens.
    for (const char* id : {"toggleFavorite", "downloadCurrent", "showNowPlaying", "showQueue"}) {
        commands.trigger(id);
    }
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_FALSE(app.showNowPlaying());
    EXPECT_TRUE(app.showQueue());

    makeCurrent(app, resolver);
    // showQueue is left out here, as a second trigger would close the panel again. showNowPlaying
    // changes the model directly, so it adds no entry to the recorded calls.
    for (const char* id : {"toggleFavorite", "downloadCurrent", "showNowPlaying"}) {
        commands.trigger(id);
    }
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"toggleFavorite([t1])", "downloadTracks([t1])"}));
    EXPECT_TRUE(app.showNowPlaying());
}

TEST_F(MenuCommandsTest, OfflineModeRefreshesTheAccountOnlyWhenLeft) {
    commands.trigger("forcedOffline");
    // Comparing whole vectors also fixes the order: the setting is stored first, then connectivity
    // is told, and the account is refreshed last, on leaving only.
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"storeForcedOffline(true)", "setConnectivityForcedOffline(true)"}));
    EXPECT_TRUE(item("forcedOffline").checked);
    actions.calls.clear();
    commands.trigger("forcedOffline");
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"storeForcedOffline(false)", "setConnectivityForcedOffline(false)",
                                        "refreshAccount"}));
    EXPECT_FALSE(item("forcedOffline").checked);

    // Cleared before downloadedOnly as well, so the final comparison also proves that this toggle
    // records no action.
    actions.calls.clear();
    commands.trigger("downloadedOnly");
    EXPECT_TRUE(app.settings().downloadedOnly());
    EXPECT_TRUE(item("downloadedOnly").checked);
    commands.trigger("sync");
    commands.trigger("fullSync");
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"performSync", "performFullSync"}));
}

TEST_F(MenuCommandsTest, DownloadsOpensItsSectionAtTheRootAndClosesNowPlaying) {
    // Starts from the most covered state, with a page pushed and the panel open, so that the one
    // command has to undo both for its section to be seen.
    app.navigate(Route{Route::Kind::album, "al1"});
    app.setShowNowPlaying(true);
    commands.trigger("downloads");
    EXPECT_TRUE(app.path().isEmpty());
    EXPECT_EQ(app.selection(), (SidebarItem{SidebarItem::Kind::downloads, {}}));
    EXPECT_FALSE(app.showNowPlaying());

    app.setSelection(SidebarItem{SidebarItem::Kind::albums, {}});
    // With the panel already closed, the command must not announce a change. Checking the value
    // alone would miss a needless signal.
    QSignalSpy nowPlaying(&app, &AppModel::showNowPlayingChanged);
    commands.trigger("downloads");
    EXPECT_EQ(app.selection(), (SidebarItem{SidebarItem::Kind::downloads, {}}));
    EXPECT_EQ(nowPlaying.count(), 0);
}

// The main window's menu bar and keys, real QML in an active window.
class MenuBarTest : public test::ViewFixture {
protected:
    // The phase is set before loading, so the window comes up in the wanted state. Activation is
    // awaited because shortcuts act in the active window only.
    void showMainWindow(Phase phase = Phase::ready) {
        app.setPhase(phase);
        load();
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // A track is current and paused.
    void pauseOne() {
        // Starting from paused makes a single toggle visible: one leads to playing, two would lead
        // back to paused.
        makeCurrent(app, resolver);
        app.playback().pause();
    }

    // Settles after the key, so that bindings and queued calls have run when the caller looks. The
    // target is a parameter because some keys are sent to the mini player.
    void press(QWindow* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, key, modifiers);
        settle();
    }

    // Opens the bar's menu named `name` with the mouse, as a pointer does: over its title, then a click.
    QObject& openMenu(const QString& name) {
        auto* bar = find("appMenuBar");
        for (int i = 0; i < bar->property("count").toInt(); ++i) {
            QQuickItem* barItem = nullptr;
            // The bar is known here only as a QQuickItem, so its `itemAt` has to be called by name
            // through the meta-object.
            QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, barItem), Q_ARG(int, i));
            auto* menu = barItem->property("menu").value<QObject*>();
            // Matched by object name, so the search does not depend on the translated title.
            if (menu->objectName() == name) {
                hover(barItem);
                QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*barItem));
                settle();
                return *menu;
            }
        }
        // The result is a reference, so a name that no menu bears ends the test with an exception.
        throw std::runtime_error("no menu " + name.toStdString());
    }

    test::ManualResolver resolver;
};

TEST_F(MenuBarTest, SpaceTypedInTheSearchFieldStaysASpaceAndElsewhereTogglesPlaybackOnce) {
    showMainWindow();
    pauseOne();
    QQuickItem* field = find("searchField");
    // With the focus in a text field, Space is a character and must not reach the playback
    // command, so the player stays paused.
    field->forceActiveFocus();
    press(window, Qt::Key_Space);
    EXPECT_EQ(field->property("text").toString(), " ");
    EXPECT_FALSE(app.playback().isPlaying());

    // Moves the focus out of the field to an item that does not use Space itself, which leaves the
    // key to the shortcut.
    find("detailStack")->forceActiveFocus();
    press(window, Qt::Key_Space);
    EXPECT_TRUE(app.playback().isPlaying()) << "toggled once: twice would leave it paused";
    EXPECT_EQ(field->property("text").toString(), " ");
}

TEST_F(MenuBarTest, SpaceAndReturnPressAFocusedButtonInsteadOfPlaying) {
    showMainWindow();
    pauseOne();
    app.navigate(Route{Route::Kind::album, "al1"});
    settle();
    QQuickItem* back = find("backButton");
    back->forceActiveFocus();
    // Three keys give three calls, so each key presses the button once. The player stays paused,
    // which shows that Space was not handled as a shortcut too.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        press(window, key);
    }
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"goBack", "goBack", "goBack"}));
    EXPECT_FALSE(app.playback().isPlaying());
}

TEST_F(MenuBarTest, AltLeftGoesBack) {
    showMainWindow();
    // A page is pushed first, so that there is somewhere to go back from.
    app.navigate(Route{Route::Kind::album, "al1"});
    settle();
    press(window, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(actions.calls, std::vector<std::string>{"goBack"});
}

TEST_F(MenuBarTest, AMenuClosedWithEscapeLeavesNoTitleHighlightedAndTheNextTitleOpensOnItsClick) {
    // The pointer over a title counts, as on a desktop: the offscreen platform turns hover off.
    QStyleHints& hints = *QGuiApplication::styleHints();
    const bool hoverWas = hints.useHoverEffects();
    hints.setUseHoverEffects(true);
    // The style hints belong to the whole application. The guard puts the value back even when an
    // ASSERT leaves the test early, so later tests are not affected.
    const auto restore = qScopeGuard([&] { hints.setUseHoverEffects(hoverWas); });
    showMainWindow();
    QObject& file = openMenu("fileMenu");
    ASSERT_TRUE(file.property("opened").toBool());
    press(window, Qt::Key_Escape);
    EXPECT_FALSE(file.property("visible").toBool());
    auto* bar = find("appMenuBar");
    // Goes through every title and not only the one that was opened, since the highlight could
    // have moved to a neighbour.
    for (int i = 0; i < bar->property("count").toInt(); ++i) {
        QQuickItem* title = nullptr;
        QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, title), Q_ARG(int, i));
        EXPECT_FALSE(title->property("highlighted").toBool()) << i;
    }
    // `openMenu` clicks just once, so a click spent on closing some leftover state would show here
    // as a menu that is not open.
    EXPECT_TRUE(openMenu("playbackMenu").property("opened").toBool());
    press(window, Qt::Key_Escape);
    EXPECT_TRUE(openMenu("fileMenu").property("opened").toBool()) << "and again";
}

TEST_F(MenuBarTest, KeysActFromTheMiniPlayerAndFindBringsTheMainWindowBack) {
    showMainWindow(Phase::signedOut);
    // The key reaches the window while signed out, but no request may result, as in the list's own
    // test.
    press(window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(request.pending()) << "no new playlist without a library";
    app.setPhase(Phase::ready);
    settle();

    press(window, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    QQuickWindow* mini = windows.window("mini");
    ASSERT_NE(mini, nullptr);
    EXPECT_TRUE(mini->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(mini));
    // Sent to the mini player's window, not the main one: the same shortcuts have to work there
    // and change the shared model.
    press(mini, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(app.showQueue());
    press(mini, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(windows.window("settings"), nullptr);
    EXPECT_TRUE(windows.window("settings")->isVisible());

    app.setSearchText("nuit");
    settle();
    // `keyClick` is used without the settling of `press`, because the main window first has to
    // become active. Only then can the field hold the active focus.
    QTest::keyClick(windows.window("settings"), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    QQuickItem* field = find("searchField");
    EXPECT_TRUE(field->hasActiveFocus());
    // The former text is selected whole, so typing replaces it.
    EXPECT_EQ(field->property("selectedText").toString(), "nuit");
}

TEST_F(MenuBarTest, FindClosesTheNowPlayingPanelThatHidesTheSearchField) {
    showMainWindow();
    pauseOne();
    // The open panel hides the toolbar and the search field with it, so the command has to close
    // the panel for the field to take the focus.
    app.setShowNowPlaying(true);
    settle();
    press(window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(app.showNowPlaying());
    QQuickItem* field = find("searchField");
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasActiveFocus());
}

TEST_F(MenuBarTest, AStoredShortcutActsAndTheMenuShowsIt) {
    // Stored before the window is loaded, so this covers shortcuts that exist at start-up. The
    // reset at the end covers a change while the window is open.
    app.settings().setShortcuts(
        {{"showNowPlaying", ShortcutSpec{.key = "p", .command = true, .option = true}}});
    showMainWindow();
    pauseOne();
    press(window, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(app.showNowPlaying());
    // The command toggles, so if the old default still acted, the panel would close here.
    press(window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(app.showNowPlaying()) << "the default no longer acts";
    press(window, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(app.showNowPlaying());

    QObject& view = openMenu("viewMenu");
    EXPECT_TRUE(view.property("opened").toBool());
    EXPECT_EQ(view.property("count").toInt(), 5) << "four items and a separator at the first opening";
    // Menu items are named "command:" followed by the identifier of their row.
    QQuickItem* item = find("command:showNowPlaying");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property("text").toString(), "Afficher la lecture en cours");
    EXPECT_EQ(find(item, "shortcutText")->property("text").toString(), "Ctrl+Alt+P");

    // The menu is still open, so the item already on screen has to take the default text again,
    // without being rebuilt by a new opening.
    app.settings().setShortcuts({});
    settle();
    EXPECT_EQ(find(item, "shortcutText")->property("text").toString(), "Ctrl+Maj+P");
}

TEST_F(MenuBarTest, ChoosingAnItemCarriesItOutAndTheTogglesShowTheSettings) {
    showMainWindow();
    pauseOne();
    openMenu("playbackMenu");
    QQuickItem* playPause = find("command:playPause");
    ASSERT_NE(playPause, nullptr);
    EXPECT_EQ(playPause->property("text").toString(), "Lecture");
    EXPECT_EQ(find(playPause, "shortcutText")->property("text").toString(), "Espace");
    // Checks where the text is really placed and not just the padding asked for, so an indent
    // reserved for a check mark or icon would be noticed.
    EXPECT_EQ(test::textInset(playPause), playPause->property("leftPadding").toReal())
        << "where the other menus' texts start too";
    // Not a check: a picture of the open menu for a person to look at.
    const QDir folder(qEnvironmentVariable("LYRELLE_TEST_TMP", QDir::tempPath()) + "/view-sheets");
    folder.mkpath(".");
    EXPECT_TRUE(window->grabWindow().save(folder.filePath("lecture-menu.png")));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*playPause));
    settle();
    EXPECT_TRUE(app.playback().isPlaying());

    openMenu("libraryMenu");
    QQuickItem* offline = find("command:forcedOffline");
    ASSERT_NE(offline, nullptr);
    EXPECT_FALSE(offline->property("checked").toBool());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*offline));
    settle();
    EXPECT_TRUE(app.settings().forcedOffline());
    // Changes the setting from outside after a click. A click makes a checkable control set its
    // own `checked`, which can break a plain QML binding, and the item would then stay checked.
    app.settings().setForcedOffline(false);
    settle();
    EXPECT_FALSE(offline->property("checked").toBool()) << "the toggle still follows the setting";
}

TEST_F(MenuBarTest, ControlOOpensTheDialogForSeveralAudioFiles) {
    showMainWindow();
    press(window, Qt::Key_O, Qt::ControlModifier);
    auto* dialog = find<QObject>("openFilesDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(dialog->property("title").toString(), "Ouvrir des fichiers audio");
    // The property is read as a number, since the QML enumeration is not available by name here.
    EXPECT_EQ(dialog->property("fileMode").toInt(), 1) << "several files";
    // One filter holds all the patterns, in alphabetical order. The comparison is exact, so adding
    // an audio extension means changing this string too.
    EXPECT_EQ(dialog->property("nameFilters").toStringList(),
              QStringList{
                  "Fichiers audio (*.aac *.aif *.aifc *.aiff *.caf *.flac *.m4a *.mp3 *.mp4 *.wav *.wave)"});
}

} // namespace
} // namespace lyrelle
