/*
 * Checks the keyboard shortcuts of the app's commands, from the JSON text in the settings to the
 * Qt key sequence and the French label on screen. The fixture keeps one QSettings on an INI file
 * in a temporary folder. A test either writes raw JSON there or saves through
 * AppSettings::setShortcuts, then calls read() for a new AppSettings, so that its assertions see
 * the stored value and not what an earlier object holds in memory. The last test needs no storage
 * and builds its specs directly.
 */
#include "Model/AppCommand.hpp"
#include "Model/AppSettings.hpp"
#include "Model/UserDefaults.hpp"
#include "Support/TempDir.hpp"

#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

class ShortcutTest : public testing::Test {
protected:
    // sync() writes pending changes and reloads the file before a second object is built on the
    // same defaults; objects returned by earlier calls stay usable beside it.
    std::unique_ptr<AppSettings> read() {
        settings.sync();
        return std::make_unique<AppSettings>(defaults);
    }
    // Goes round AppSettings so that a test decides the exact text, including JSON that
    // setShortcuts would not write.
    void storeShortcuts(const char* json) {
        settings.setValue(QStringLiteral("shortcuts"), QString::fromUtf8(json));
    }

    // The order of these three matters: the path of settings comes from folder, and defaults is
    // built on settings. Destruction runs backwards, so QSettings writes its last changes before
    // folder goes.
    test::TempDir folder;
    QSettings settings{QString::fromStdString((folder / "Lyrelle.conf").string()), QSettings::IniFormat};
    UserDefaults defaults{settings};
};

TEST_F(ShortcutTest, EveryCommandHasItsTitleAndDefaultShortcut) {
    struct Row {
        AppCommand command;
        const char* title;
        const char* keys; // Qt's portable text
        const char* display;
    };
    const Row rows[] = {
        {AppCommand::playPause, "Lecture / pause", "Space", "Espace"},
        {AppCommand::next, "Piste suivante", "Ctrl+Right", "Ctrl+→"},
        {AppCommand::previous, "Piste précédente", "Ctrl+Left", "Ctrl+←"},
        {AppCommand::seekForward, "Avancer de 10 secondes", "Ctrl+Shift+Right", "Ctrl+Maj+→"},
        {AppCommand::seekBackward, "Reculer de 10 secondes", "Ctrl+Shift+Left", "Ctrl+Maj+←"},
        {AppCommand::volumeUp, "Augmenter le volume", "Ctrl+Up", "Ctrl+↑"},
        {AppCommand::volumeDown, "Baisser le volume", "Ctrl+Down", "Ctrl+↓"},
        {AppCommand::toggleShuffle, "Lecture aléatoire", "Ctrl+Alt+S", "Ctrl+Alt+S"},
        {AppCommand::cycleRepeat, "Répétition", "Ctrl+Alt+R", "Ctrl+Alt+R"},
        {AppCommand::toggleFavorite, "Ajouter aux favoris", "Ctrl+L", "Ctrl+L"},
        {AppCommand::showNowPlaying, "Afficher la lecture en cours", "Ctrl+Shift+P", "Ctrl+Maj+P"},
        {AppCommand::showQueue, "Afficher la file d’attente", "Ctrl+Alt+U", "Ctrl+Alt+U"},
        {AppCommand::miniPlayer, "Mini-lecteur", "Ctrl+Shift+M", "Ctrl+Maj+M"},
        {AppCommand::find, "Rechercher", "Ctrl+F", "Ctrl+F"},
        {AppCommand::sync, "Synchroniser maintenant", "Ctrl+R", "Ctrl+R"},
        {AppCommand::downloadCurrent, "Télécharger le titre en cours", "Ctrl+D", "Ctrl+D"},
    };
    // Stops the test on a mismatch, because the loop indexes allAppCommands by row and a longer
    // table would read past its end. A command added without a row is caught here too.
    ASSERT_EQ(std::size(rows), allAppCommands.size());
    const auto fresh = read();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(allAppCommands[i], row.command);
        EXPECT_EQ(title(row.command), QString::fromUtf8(row.title));
        // Nothing is stored, so the lookup must fall back to the default. One spec then gives both
        // texts: "Ctrl+Shift+P" for Qt and "Ctrl+Maj+P" for the user.
        const ShortcutSpec shortcut = fresh->shortcut(row.command);
        EXPECT_EQ(shortcut, defaultShortcut(row.command));
        EXPECT_EQ(shortcut.keySequence().toString(QKeySequence::PortableText), QString::fromUtf8(row.keys));
        EXPECT_EQ(shortcut.displayText(), QString::fromUtf8(row.display)) << row.title;
    }
}

TEST_F(ShortcutTest, AStoredShortcutAnswersForItsCommandOnly) {
    storeShortcuts(R"({"sync":{"key":"y","command":true,"shift":false,"option":false,"control":true}})");
    const auto current = read();
    const ShortcutSpec sync = current->shortcut(AppCommand::sync);
    // The members left out, shift and option, are false by default and match the false values in
    // the JSON.
    EXPECT_EQ(sync, (ShortcutSpec{.key = QStringLiteral("y"), .command = true, .control = true}));
    EXPECT_EQ(sync.displayText(), QStringLiteral("Ctrl+Super+Y"));
    // The flag named command becomes Qt's Control, and the one named control becomes Meta, shown
    // as Super. The lower-case "y" binds Key_Y.
    EXPECT_EQ(sync.keySequence(), QKeySequence(Qt::ControlModifier | Qt::MetaModifier | Qt::Key_Y));
    EXPECT_EQ(current->shortcut(AppCommand::cycleRepeat), defaultShortcut(AppCommand::cycleRepeat));
}

TEST_F(ShortcutTest, AnEntryLackingAMemberMakesTheWholeValueUnreadable) {
    // "sync" is complete and "find" lacks "control". Reading is all or nothing, so the good entry
    // falls back to its default as well.
    const char* stored = R"({"sync":{"key":"y","command":true,"shift":false,"option":false,"control":true},)"
                         R"("find":{"key":"k","command":true,"shift":false,"option":false}})";
    storeShortcuts(stored);
    const auto current = read();
    EXPECT_TRUE(current->shortcuts().empty());
    EXPECT_EQ(current->shortcut(AppCommand::sync), defaultShortcut(AppCommand::sync));
    EXPECT_EQ(settings.value(QStringLiteral("shortcuts")).toString(), QString::fromUtf8(stored))
        << "left as it was";
}

TEST_F(ShortcutTest, EditsAreSavedWholeAndReadBack) {
    auto current = read();
    const ShortcutSpec accented{.key = QStringLiteral("é"), .command = true, .shift = true};
    const ShortcutSpec allModifiers{
        .key = QStringLiteral("left"), .command = true, .shift = true, .option = true, .control = true};
    current->setShortcuts({{QStringLiteral("find"), accented}, {QStringLiteral("next"), allModifiers}});
    EXPECT_EQ(allModifiers.displayText(), QStringLiteral("Ctrl+Alt+Maj+Super+←"));
    EXPECT_EQ(accented.displayText(), QStringLiteral("Ctrl+Maj+É"));
    EXPECT_EQ(read()->shortcut(AppCommand::find), accented);

    // Created after the first setShortcuts, so it counts the second call alone.
    QSignalSpy changed(current.get(), &AppSettings::shortcutsChanged);
    // The map replaces the stored one instead of being merged into it: "find" is absent here and
    // so returns to its default.
    current->setShortcuts({{QStringLiteral("next"), allModifiers}});
    EXPECT_EQ(changed.count(), 1);
    const auto next = read();
    EXPECT_EQ(next->shortcuts().size(), 1U);
    EXPECT_EQ(next->shortcut(AppCommand::find), defaultShortcut(AppCommand::find));
    EXPECT_EQ(next->shortcut(AppCommand::next), allModifiers);
}

TEST(ShortcutSpec, OnlyExactKeyNamesAreNamedKeys) {
    struct Row {
        const char* key;
        Qt::Key bound;
        const char* display;
    };
    // Names match by exact case. "return" is the named key, shown as an arrow, while "Return" is
    // plain text: it binds Key_R, its first letter, and shows as "RETURN".
    const Row rows[] = {
        {"return", Qt::Key_Return, "↩"},    {"Return", Qt::Key_R, "RETURN"}, {"", Qt::Key_Space, ""},
        {"space", Qt::Key_Space, "Espace"}, {"é", Qt::Key_Eacute, "É"},      {"1", Qt::Key_1, "1"},
    };
    for (const Row& row : rows) {
        const ShortcutSpec spec{.key = QString::fromUtf8(row.key)};
        EXPECT_EQ(spec.keyEquivalent(), row.bound) << row.key;
        EXPECT_EQ(spec.displayText(), QString::fromUtf8(row.display)) << row.key;
    }
}

} // namespace
} // namespace lyrelle
