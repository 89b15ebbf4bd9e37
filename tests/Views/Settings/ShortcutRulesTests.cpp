/*
 * Checks how a key press becomes a shortcut and who already holds that shortcut, without a window
 * or real key events. `keyName` turns a key code and its typed text into a stored name, `typedKey`
 * adds the modifiers and decides what the press means for a recording, and `holder` looks for a
 * clash among commands and fixed menu items. `clashText` then words the refusal. The tables hold
 * the rules, with the exceptions beside the ordinary cases.
 */
#include "Views/Settings/ShortcutRules.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using KeyKind = ShortcutRules::TypedKey::Kind;

// The modifiers map onto the stored fields as Ctrl to `command`, Alt to `option` and Super to
// `control`, so Ctrl does not set the field called `control`.
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

TEST(ShortcutRulesTest, AKeyIsNamedByItsKeyThenByTheCharacterItTypesInLowerCase) {
    // Named keys come first, whatever they type: Space is "space", not " ", and both Enter keys
    // share "return". Other keys take their character in lower case, accents included, so "É"
    // gives "é".
    const std::tuple<int, const char*, const char*> rows[] = {
        {Qt::Key_Space, " ", "space"},
        {Qt::Key_Left, "", "left"},
        {Qt::Key_Right, "", "right"},
        {Qt::Key_Up, "", "up"},
        {Qt::Key_Down, "", "down"},
        {Qt::Key_Return, "\r", "return"},
        {Qt::Key_Enter, "\r", "return"},
        // With Ctrl held the text is a control character: the key names the letter.
        {Qt::Key_K, "\x0b", "k"},
        {Qt::Key_A, "A", "a"},
        {Qt::Key_Comma, ",", ","},
        {Qt::Key_Exclam, "!", "!"},
        {Qt::Key_Eacute, "É", "é"},
        // No key code: the first character typed.
        {0, "Üb", "ü"},
    };
    for (const auto& [key, text, name] : rows) {
        EXPECT_EQ(ShortcutRules::keyName(key, QString::fromUtf8(text)), QString::fromUtf8(name)) << name;
    }
    // These have no name to store: function and editing keys, an empty text, and a control
    // character that no key code explains. The first pair sets the element type of the list, and
    // its `int()` lets the plain zeros and the key codes share it.
    for (const auto& [key, text] : {std::pair{int(Qt::Key_F5), ""},
                                    {Qt::Key_Tab, "\t"},
                                    {Qt::Key_Backspace, "\b"},
                                    {0, ""},
                                    {0, "\x01"}}) {
        EXPECT_EQ(ShortcutRules::keyName(key, QString::fromUtf8(text)), std::nullopt) << key;
    }
}

TEST(ShortcutRulesTest, AKeyRecordsItsModifiersAndACharacterNeedsCtrlAltOrSuper) {
    // Builds the expected outcome of a recorded key; the four flags follow the order command,
    // shift, option, control.
    const auto shortcut = [](const char* key, bool command, bool shift, bool option, bool control) {
        return ShortcutRules::TypedKey{
            KeyKind::shortcut,
            ShortcutSpec{
                .key = key, .command = command, .shift = shift, .option = option, .control = control}};
    };
    // Escape cancels even with Ctrl held, and a modifier pressed alone is reported as such, so
    // that a recording can go on waiting. Shift does not make a character a shortcut, since
    // Shift+A just types "A". The keypad flag is ignored: 5 stays plain and Enter is still
    // "return" without modifiers.
    const std::tuple<int, const char*, Qt::KeyboardModifiers, ShortcutRules::TypedKey> rows[] = {
        {Qt::Key_Escape, "\x1b", none, {KeyKind::cancel}},
        {Qt::Key_Escape, "\x1b", ctrl, {KeyKind::cancel}},
        {Qt::Key_Control, "", ctrl, {KeyKind::modifier}},
        {Qt::Key_Shift, "", Qt::ShiftModifier, {KeyKind::modifier}},
        {Qt::Key_Alt, "", ctrl | Qt::AltModifier, {KeyKind::modifier}},
        {Qt::Key_Meta, "", Qt::MetaModifier, {KeyKind::modifier}},
        {Qt::Key_F5, "", ctrl, {KeyKind::unnamed}},
        {Qt::Key_A, "a", none, {KeyKind::plain}},
        {Qt::Key_A, "A", Qt::ShiftModifier, {KeyKind::plain}},
        {Qt::Key_5, "5", Qt::KeypadModifier, {KeyKind::plain}},
        {Qt::Key_K, "\x0b", ctrl | Qt::AltModifier, shortcut("k", true, false, true, false)},
        {Qt::Key_Y, "y", ctrl | Qt::MetaModifier, shortcut("y", true, false, false, true)},
        {Qt::Key_P, "\x10", ctrl | Qt::ShiftModifier, shortcut("p", true, true, false, false)},
        {Qt::Key_B, "b", Qt::AltModifier, shortcut("b", false, false, true, false)},
        // The named keys stand alone.
        {Qt::Key_Return, "\r", none, shortcut("return", false, false, false, false)},
        {Qt::Key_Left, "", none, shortcut("left", false, false, false, false)},
        {Qt::Key_Space, " ", none, shortcut("space", false, false, false, false)},
        {Qt::Key_Up, "", Qt::ShiftModifier, shortcut("up", false, true, false, false)},
        {Qt::Key_Enter, "\r", Qt::KeypadModifier, shortcut("return", false, false, false, false)},
    };
    for (const auto& [key, text, modifiers, outcome] : rows) {
        const ShortcutRules::TypedKey read = ShortcutRules::typedKey(key, QString::fromUtf8(text), modifiers);
        EXPECT_EQ(read.kind, outcome.kind) << key << " " << modifiers.toInt();
        // Compared for the other kinds too: a press that is no shortcut must leave this at its
        // initial value.
        EXPECT_EQ(read.shortcut, outcome.shortcut) << key << " " << modifiers.toInt();
    }
}

TEST(ShortcutRulesTest, AShortcutHeldByAnotherCommandOrAFixedMenuItemNamesIt) {
    const ShortcutSpec space{.key = "space"};
    const ShortcutSpec commandR{.key = "r", .command = true};
    const ShortcutSpec shiftCommandP{.key = "p", .command = true, .shift = true};
    const ShortcutSpec commandAltK{.key = "k", .command = true, .option = true};
    // Hides the modifier constant of the same name: in this test `none` is an empty map, so every
    // command has its default shortcut.
    const ShortcutMap none;
    // Each row holds the shortcut typed, the command being recorded, the user's own shortcuts and
    // the title expected as holder. A user's shortcut replaces the default: once "sync" is on
    // Ctrl+Alt+K, that combination is taken and Ctrl+R is free. Menu items outside the commands
    // keep theirs in any case. Modifiers must match exactly, so Ctrl+Q is held while Ctrl+Shift+Q
    // is free.
    const std::tuple<ShortcutSpec, AppCommand, ShortcutMap, std::optional<QString>> rows[] = {
        {space, AppCommand::volumeUp, none, "Lecture / pause"},
        {shiftCommandP, AppCommand::find, none, "Afficher la lecture en cours"},
        {commandR, AppCommand::cycleRepeat, none, "Synchroniser maintenant"},
        // The command's own shortcut is no clash.
        {commandR, AppCommand::sync, none, std::nullopt},
        {commandAltK, AppCommand::find, none, std::nullopt},
        // The user's shortcut holds it, the default no longer does.
        {commandAltK, AppCommand::find, {{"sync", commandAltK}}, "Synchroniser maintenant"},
        {commandR, AppCommand::find, {{"sync", commandAltK}}, std::nullopt},
        // Shortcuts stored for no command hold nothing.
        {commandAltK, AppCommand::find, {{"retired", commandAltK}}, std::nullopt},
        {{.key = "q", .command = true}, AppCommand::find, none, "Quitter"},
        {{.key = ",", .command = true}, AppCommand::find, none, "Réglages…"},
        {{.key = "o", .command = true}, AppCommand::find, none, "Ouvrir des fichiers audio…"},
        {{.key = "n", .command = true}, AppCommand::find, none, "Nouvelle liste de lecture…"},
        {{.key = "j", .command = true, .option = true}, AppCommand::find, none, "Téléchargements"},
        {{.key = "q", .command = true, .shift = true}, AppCommand::find, none, std::nullopt},
    };
    for (const auto& [shortcut, recording, shortcuts, holder] : rows) {
        // The holder comes back as its title, ready to be quoted by `clashText`.
        EXPECT_EQ(ShortcutRules::holder(shortcut, recording, shortcuts), holder)
            << shortcut.displayText().toStdString() << " for " << rawValue(recording).toStdString();
    }
    EXPECT_EQ(ShortcutRules::clashText("Quitter"),
              QStringLiteral("Ce raccourci est déjà utilisé par « Quitter »."));
}

} // namespace
} // namespace lyrelle
