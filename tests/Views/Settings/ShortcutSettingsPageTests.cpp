/*
 * Drives the shortcuts page with real clicks and key presses, from the button that starts a
 * recording to the stored map, the menus and the commands themselves. A click on a command's
 * button makes the recorder take the next keys; a valid combination is stored in the app's
 * settings, and anything else but a lone modifier ends the recording unchanged. The main window
 * stays open beside the settings window, so the tests can tell a key that was recorded from one
 * that carried out a command. Most checks read the labels, the `recording` property and the stored
 * map together.
 */
#include "Model/AppSettings.hpp"
#include "Views/Settings/SettingsWindowFixture.hpp"

#include <QSignalSpy>
#include <algorithm>

namespace lyrelle {
namespace {

// The "Raccourcis" tab of the settings window, with the main window and its menus and keys open.
class ShortcutSettingsTest : public test::SettingsWindowOver<test::ViewFixture> {
protected:
    // The order matters: the main window is shown before the settings window, which is then
    // activated so that key presses reach it. A failed assertion here keeps the test's body from
    // running.
    void SetUp() override {
        app.setPhase(AppModel::Phase::ready);
        load();
        window->show();
        open();
        settingsWindow->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow));
        QTest::mouseClick(settingsWindow, Qt::LeftButton, {}, centre(*item("tabRaccourcis")));
        settle();
        ASSERT_TRUE(item("shortcutSettings")->isVisible());
    }

    QQuickItem* row(const QString& command) const { return item("shortcutRow:" + command); }
    // The search starts at the command's row, because each row has a button of this same name.
    QQuickItem* button(const QString& command) const { return find(row(command), "shortcutButton"); }
    QQuickItem* resetButton(const QString& command) const { return find(row(command), "resetButton"); }
    QString label(const QString& command) const { return button(command)->property("text").toString(); }

    // Scrolls the page until `shown` is in view, then clicks it.
    void click(QQuickItem* shown) {
        auto* flickable = item("shortcutSettings")->property("contentItem").value<QQuickItem*>();
        const double top =
            shown->mapToItem(flickable->property("contentItem").value<QQuickItem*>(), {0, 0}).y();
        // Never below 0, even when the page is shorter than its view: `std::clamp` needs its lower
        // bound not to exceed the upper one.
        const double most =
            std::max(0.0, flickable->property("contentHeight").toDouble() - flickable->height());
        flickable->setProperty("contentY", std::clamp(top - 40, 0.0, most));
        settle();
        QTest::mouseClick(settingsWindow, Qt::LeftButton, {}, centre(*shown));
        settle();
    }
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(settingsWindow, key, modifiers);
        settle();
    }
    // The name of the command being recorded, or empty when none is.
    QString recording() const {
        return find<QObject>(settingsWindow, "shortcutRecorder")->property("recording").toString();
    }
    const ShortcutMap& stored() const { return app.settings().shortcuts(); }
    // Looks for the exact text of a recorded call, wherever it stands in the list.
    bool called(const char* call) const {
        return std::find(actions.calls.begin(), actions.calls.end(), call) != actions.calls.end();
    }
};

TEST_F(ShortcutSettingsTest, EachCommandShowsItsTitleAndShortcutAboveTheFooter) {
    const std::pair<const char*, const char*> shown[] = {
        {"playPause", "Espace"}, {"seekForward", "Ctrl+Maj+→"}, {"cycleRepeat", "Ctrl+Alt+R"},
        {"find", "Ctrl+F"},      {"downloadCurrent", "Ctrl+D"},
    };
    for (const auto& [command, text] : shown) {
        EXPECT_EQ(label(command), QString::fromUtf8(text)) << command;
        // A minimum width, which the short labels such as "Espace" must keep too.
        EXPECT_GE(button(command)->width(), 130) << command;
        EXPECT_FALSE(resetButton(command)->isEnabled()) << command << " has no shortcut of its own";
    }
    // In the commands' order, down the page.
    EXPECT_LT(row("playPause")->y(), row("next")->y());
    EXPECT_LT(row("sync")->y(), row("downloadCurrent")->y());
    const QQuickItem* footer = item("shortcutsFooter");
    // Scene positions compare correctly even when the two items have different parents, unlike `y`
    // alone.
    EXPECT_GT(footer->mapToScene({0, 0}).y(), row("downloadCurrent")->mapToScene({0, 0}).y());
    EXPECT_EQ(footer->property("text").toString(),
              "Cliquez sur un raccourci puis tapez la nouvelle combinaison (Échap pour annuler). Les touches "
              "multimédias du clavier et des casques fonctionnent toujours, sans réglage.");
}

TEST_F(ShortcutSettingsTest, ATypedCombinationBecomesTheCommandsOwnAndTheMenusTakeItAtOnce) {
    click(button("find"));
    EXPECT_EQ(label("find"), "Tapez le raccourci…");
    EXPECT_EQ(recording(), "find");
    // A real keyboard sends the modifiers before the letter, each as its own press; neither may
    // end the recording.
    type(Qt::Key_Control, Qt::ControlModifier);
    type(Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(recording(), "find") << "a modifier alone waits for its key";
    type(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);

    EXPECT_EQ(recording(), "");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(stored(), (ShortcutMap{{"find", ShortcutSpec{.key = "k", .command = true, .option = true}}}));
    EXPECT_EQ(label("find"), "Ctrl+Alt+K");
    EXPECT_TRUE(resetButton("find")->isEnabled());
    EXPECT_TRUE(actions.toasts.empty());

    QObject* viewMenu = find<QObject>("viewMenu");
    // The menu is opened to reach its item, and `menuItem` is read again after the reset, to see
    // the label follow with the menu closed.
    QMetaObject::invokeMethod(viewMenu, "open");
    settle();
    QQuickItem* menuItem = find("command:find");
    ASSERT_NE(menuItem, nullptr);
    EXPECT_EQ(find(menuItem, "shortcutText")->property("text").toString(), "Ctrl+Alt+K");
    QMetaObject::invokeMethod(viewMenu, "close");
    settle();
    // Counts only from here on. The keys go to the settings window, yet the new shortcut must
    // still ask the main window's search for focus.
    QSignalSpy searches(&app, &AppModel::searchFocusRequested);
    type(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(searches.count(), 0) << "the default no longer acts";
    type(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(searches.count(), 1);

    click(resetButton("find"));
    // "find" was the only entry, so a reset removes it from the map instead of storing the default
    // there.
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(label("find"), "Ctrl+F");
    EXPECT_FALSE(resetButton("find")->isEnabled());
    EXPECT_EQ(find(menuItem, "shortcutText")->property("text").toString(), "Ctrl+F");
}

TEST_F(ShortcutSettingsTest, ACommandsOwnCombinationIsStoredWithoutCarryingTheCommandOut) {
    click(button("sync"));
    type(Qt::Key_R, Qt::ControlModifier);
    // Ctrl+R is already the default of "sync". Typing it still stores an entry, which is why the
    // reset button becomes enabled, and the press must not start a synchronisation as well.
    EXPECT_EQ(stored(), (ShortcutMap{{"sync", ShortcutSpec{.key = "r", .command = true}}}));
    EXPECT_TRUE(resetButton("sync")->isEnabled());
    EXPECT_FALSE(called("performSync"));
    // Named keys stand alone.
    click(button("next"));
    type(Qt::Key_Return);
    EXPECT_EQ(stored().at("next"), ShortcutSpec{.key = "return"});
    EXPECT_EQ(label("next"), "↩");
    EXPECT_EQ(recording(), "");
    // Typed in the main window, Alt+F is no longer the file menu's mnemonic.
    click(button("find"));
    // The recording started in the settings window and must survive the change of active window.
    // The key is sent to `window` directly, since `type` sends to the settings window.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
    settle();
    // Fatal, because `at` on the next line throws when the entry is missing.
    ASSERT_TRUE(stored().contains("find")) << "the mnemonic took the key";
    EXPECT_EQ(stored().at("find"), (ShortcutSpec{.key = "f", .option = true}));
    EXPECT_FALSE(find<QObject>("fileMenu")->property("opened").toBool());
}

TEST_F(ShortcutSettingsTest, EscapeAPlainCharacterOrAHeldShortcutEndTheRecordingAndStoreNothing) {
    // A null text means the recording ends silently: a cancel, a plain character or a key without
    // a name. The last three rows are valid shortcuts held by others, so a message names the
    // holder.
    const std::tuple<Qt::Key, Qt::KeyboardModifiers, const char*> rows[] = {
        {Qt::Key_Escape, Qt::NoModifier, nullptr},
        {Qt::Key_A, Qt::NoModifier, nullptr},
        {Qt::Key_A, Qt::ShiftModifier, nullptr},
        {Qt::Key_F5, Qt::ControlModifier, nullptr},
        {Qt::Key_U, Qt::ControlModifier | Qt::AltModifier,
         "Ce raccourci est déjà utilisé par « Afficher la file d’attente »."},
        {Qt::Key_Space, Qt::NoModifier, "Ce raccourci est déjà utilisé par « Lecture / pause »."},
        {Qt::Key_Comma, Qt::ControlModifier, "Ce raccourci est déjà utilisé par « Réglages… »."},
    };
    for (const auto& [key, modifiers, toast] : rows) {
        // Each row starts from an empty list, so that the count below is its own.
        actions.toasts.clear();
        click(button("find"));
        // The previous row ended its recording, so each one has to start again with a click.
        ASSERT_EQ(recording(), "find");
        type(key, modifiers);
        EXPECT_EQ(recording(), "") << key;
        EXPECT_EQ(label("find"), "Ctrl+F") << key;
        EXPECT_TRUE(stored().empty()) << key;
        if (toast) {
            ASSERT_EQ(actions.toasts.size(), 1U) << key;
            EXPECT_EQ(actions.toasts[0], std::pair(QString::fromUtf8(toast), true));
        } else {
            EXPECT_TRUE(actions.toasts.empty()) << key;
        }
    }
    // None of the keys reached the commands, the menus or the windows.
    EXPECT_FALSE(app.showQueue());
    EXPECT_TRUE(settingsWindow->isVisible());
    EXPECT_FALSE(find<QObject>("fileMenu")->property("opened").toBool());
}

TEST_F(ShortcutSettingsTest, OneCommandRecordsAtATimeAndLeavingThePageEndsIt) {
    click(button("find"));
    // Clicking a second button moves the recording: "find" gets its label back without having
    // stored anything.
    click(button("sync"));
    EXPECT_EQ(recording(), "sync");
    EXPECT_EQ(label("find"), "Ctrl+F");
    EXPECT_EQ(label("sync"), "Tapez le raccourci…");

    QTest::mouseClick(settingsWindow, Qt::LeftButton, {}, centre(*item("tabAudio")));
    settle();
    EXPECT_EQ(recording(), "");
    // Would have been a valid shortcut for "sync", so an empty map proves that nothing was
    // listening.
    type(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(stored().empty());

    QTest::mouseClick(settingsWindow, Qt::LeftButton, {}, centre(*item("tabRaccourcis")));
    settle();
    click(button("sync"));
    // Closing the window ends a recording as leaving the tab does. Otherwise the recorder would
    // keep swallowing the main window's keys.
    settingsWindow->close();
    settle();
    EXPECT_EQ(recording(), "");
    // The settings window is closed, so this goes to the main window, where Ctrl+Alt+U must show
    // the queue instead of being stored.
    QTest::keyClick(window, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(app.showQueue()) << "the keys act again";
}

} // namespace
} // namespace lyrelle
