/*
 * Drives the main window's menu bar, search field and shortcuts with synthetic keys and clicks,
 * then reads the outcome from the application model or from QML properties. Each test calls
 * showMainWindow before it sends input, and pauseOne after that when it needs a current track. The
 * press and openMenu helpers settle the interface before they return, so a test can assert
 * straight after them. The application model, the window and the pending request come from the
 * fixture and are shared by helpers and test bodies.
 */
#include "Audio/PlaybackController.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>

namespace lyrelle {
namespace {

using Phase = AppModel::Phase;

// The main window's menu bar and keys, real QML in an active window.
class MenuBarTest : public test::ViewFixture {
protected:
    // The phase is set before the QML is loaded, so the window starts out in that state. The
    // return type has to stay void because ASSERT_TRUE can only be used in a function that returns
    // nothing.
    void showMainWindow(Phase phase = Phase::ready) {
        app.setPhase(phase);
        load();
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // A track is current and paused (its resolution is never answered).
    void pauseOne() {
        // Configured before play, so the resolver and both always-true callbacks are in place when
        // the track starts.
        app.playback().configure(
            resolver.function(), [](const Track&) { return true; }, [] { return true; });
        Track track;
        track.id = "t1";
        track.title = "Un";
        app.playback().play({track}, 0, false);
        app.playback().pause();
    }

    // The target is a parameter because some tests type into the mini player's window instead of
    // the main one.
    void press(QWindow* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, key, modifiers);
        settle();
    }

    // Opens the bar's menu named `name` with the mouse.
    QObject& openMenu(const QString& name) {
        // Menus are matched by object name, not by their translated title. The mouse click goes to
        // the bar's own item, so the menu opens the way a user opens it.
        auto* bar = find("appMenuBar");
        for (int i = 0; i < bar->property("count").toInt(); ++i) {
            QQuickItem* barItem = nullptr;
            // itemAt is reached by name through the meta-object, and its result comes back through
            // barItem.
            QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, barItem), Q_ARG(int, i));
            auto* menu = barItem->property("menu").value<QObject*>();
            if (menu->objectName() == name) {
                QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*barItem));
                settle();
                return *menu;
            }
        }
        // Throwing keeps the reference return valid on every path; GoogleTest reports the
        // exception as a failure of the running test.
        throw std::runtime_error("no menu " + name.toStdString());
    }

    // A member, not a local of pauseOne, so that it is still there while the test body runs.
    test::ManualResolver resolver;
};

// Space is both a character and the play/pause key. Each half therefore checks both effects: first
// the text changes and playback does not, then the reverse.
TEST_F(MenuBarTest, SpaceTypedInTheSearchFieldStaysASpaceAndElsewhereTogglesPlaybackOnce) {
    showMainWindow();
    pauseOne();
    QQuickItem* field = find("searchField");
    field->forceActiveFocus();
    press(window, Qt::Key_Space);
    EXPECT_EQ(field->property("text").toString(), " ");
    EXPECT_FALSE(app.playback().isPlaying());

    find("detailStack")->forceActiveFocus();
    press(window, Qt::Key_Space);
    EXPECT_TRUE(app.playback().isPlaying()) << "toggled once: twice would leave it paused";
    EXPECT_EQ(field->property("text").toString(), " ");
}

TEST_F(MenuBarTest, KeysActFromTheMiniPlayerAndFindBringsTheMainWindowBack) {
    showMainWindow(Phase::signedOut);
    press(window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(request.pending()) << "no new playlist without a library";
    app.setPhase(Phase::ready);
    settle();

    press(window, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    QQuickWindow* mini = windows.window("mini");
    ASSERT_NE(mini, nullptr);
    EXPECT_TRUE(mini->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(mini));
    // The key goes to the mini player's window, yet the effect is read from the shared application
    // model.
    press(mini, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(app.showQueue());
    press(mini, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(windows.window("settings"), nullptr);
    EXPECT_TRUE(windows.window("settings")->isVisible());

    app.setSearchText("nuit");
    settle();
    // Sent with keyClick instead of press, because the wait for the main window to become active
    // has to come before settling.
    QTest::keyClick(windows.window("settings"), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    QQuickItem* field = find("searchField");
    EXPECT_TRUE(field->hasActiveFocus());
    // The earlier search is selected whole, so typing at once replaces it.
    EXPECT_EQ(field->property("selectedText").toString(), "nuit");
}

TEST_F(MenuBarTest, AStoredShortcutActsAndTheMenuShowsIt) {
    // Stored before the window loads, so the QML starts with the replacement. Here command stands
    // for Ctrl and option for Alt, giving Ctrl+Alt+P.
    app.settings().setShortcuts(
        {{"showNowPlaying", ShortcutSpec{.key = "p", .command = true, .option = true}}});
    showMainWindow();
    pauseOne();
    press(window, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(app.showNowPlaying());
    press(window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(app.showNowPlaying()) << "the default no longer acts";
    // The three presses should leave the flag true, true, false: the stored keys toggle it and the
    // old default in between leaves it alone.
    press(window, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(app.showNowPlaying());

    QObject& view = openMenu("viewMenu");
    EXPECT_TRUE(view.property("opened").toBool());
    QQuickItem* item = find("command:showNowPlaying");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property("text").toString(), "Afficher la lecture en cours");
    EXPECT_EQ(find(item, "shortcutText")->property("text").toString(), "Ctrl+Alt+P");

    // An empty map removes the replacement. The item found earlier is read again without reopening
    // the menu, so its label has to update in place.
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
    // Not a check: a picture of the open menu for a person to look at.
    const QDir folder(qEnvironmentVariable("LYRELLE_TEST_TMP", QDir::tempPath()) + "/view-sheets");
    // Creates missing parent folders too; saving the picture does not create them.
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
    // Changed through the settings, not by a click: the item was just clicked, and its check mark
    // must still follow a change made elsewhere.
    app.settings().setForcedOffline(false);
    settle();
    EXPECT_FALSE(offline->property("checked").toBool()) << "the toggle still follows the setting";
}

TEST_F(MenuBarTest, ControlOOpensTheDialogForSeveralAudioFiles) {
    showMainWindow();
    press(window, Qt::Key_O, Qt::ControlModifier);
    // Looked up as a plain QObject because a dialog is not a QQuickItem.
    auto* dialog = find<QObject>("openFilesDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(dialog->property("fileMode").toInt(), 1) << "several files";
    EXPECT_EQ(dialog->property("nameFilters").toStringList(),
              QStringList{
                  "Fichiers audio (*.aac *.aif *.aifc *.aiff *.caf *.flac *.m4a *.mp3 *.mp4 *.wav *.wave)"});
}

} // namespace
} // namespace lyrelle
