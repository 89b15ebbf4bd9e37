/*
 * Decides what a typed key means as a shortcut and who already holds it. typedKey sorts out Escape
 * and lone modifiers, asks keyName for the key's name, then looks at the modifiers held; holder
 * compares the finished shortcut with the commands' and the fixed ones. No state is kept between
 * calls.
 */
#include "Views/Settings/ShortcutRules.hpp"

#include "Model/FixedShortcuts.hpp"

#include <algorithm>
#include <iterator>

namespace lyrelle::ShortcutRules {
namespace {

struct NamedKey {
    Qt::Key key;
    const char* name;
};

// Return and the keypad's Enter share one name, so a shortcut recorded with either is the same.
constexpr NamedKey namedKeys[] = {
    {Qt::Key_Space, "space"}, {Qt::Key_Left, "left"},     {Qt::Key_Right, "right"},  {Qt::Key_Up, "up"},
    {Qt::Key_Down, "down"},   {Qt::Key_Return, "return"}, {Qt::Key_Enter, "return"},
};

bool isNamed(int key) {
    return std::any_of(std::begin(namedKeys), std::end(namedKeys),
                       [key](const NamedKey& named) { return named.key == key; });
}

bool isModifier(int key) {
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// Qt's codes of the keys that type no character start here.
constexpr int specialKeys = 0x01000000;

std::optional<QString> lowerFirst(const QString& characters) {
    // Works on code points rather than UTF-16 units, so a character outside the basic plane is not
    // cut in half. Empty text and control characters give no name.
    const QList<uint> points = characters.toLower().toUcs4();
    if (points.isEmpty() || !QChar::isPrint(points.front())) {
        return std::nullopt;
    }
    const auto first = char32_t(points.front());
    return QString::fromUcs4(&first, 1);
}

} // namespace

std::optional<QString> keyName(int key, const QString& text) {
    // Looked up before the cut below: the arrows and Return lie above specialKeys and would
    // otherwise have no name.
    for (const NamedKey& named : namedKeys) {
        if (named.key == key) {
            return QString::fromLatin1(named.name);
        }
    }
    if (key >= specialKeys) {
        return std::nullopt;
    }
    // Key_A is 0x41, the code of "A", and gives "a"; Key_F1 is above specialKeys and has already
    // returned.
    if (key > 0) {
        const auto point = char32_t(key);
        return lowerFirst(QString::fromUcs4(&point, 1));
    }
    return lowerFirst(text);
}

TypedKey typedKey(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Escape) {
        return {TypedKey::Kind::cancel};
    }
    if (isModifier(key)) {
        return {TypedKey::Kind::modifier};
    }
    const std::optional<QString> name = keyName(key, text);
    if (!name) {
        return {TypedKey::Kind::unnamed};
    }
    const ShortcutSpec shortcut{.key = *name,
                                .command = modifiers.testFlag(Qt::ControlModifier),
                                .shift = modifiers.testFlag(Qt::ShiftModifier),
                                .option = modifiers.testFlag(Qt::AltModifier),
                                .control = modifiers.testFlag(Qt::MetaModifier)};
    // Shift+A is plain and Ctrl+A a shortcut. The named keys need no modifier: Space alone, or
    // Shift+Space, is recorded.
    if (!shortcut.command && !shortcut.option && !shortcut.control && !isNamed(key)) {
        return {TypedKey::Kind::plain};
    }
    return {TypedKey::Kind::shortcut, shortcut};
}

std::optional<QString> holder(const ShortcutSpec& shortcut, AppCommand recording,
                              const ShortcutMap& shortcuts) {
    for (const AppCommand command : allAppCommands) {
        if (command == recording) {
            continue;
        }
        const auto custom = shortcuts.find(rawValue(command));
        // A user's entry replaces the default, so a default the user has moved away from is free
        // for another command.
        if ((custom != shortcuts.end() ? custom->second : defaultShortcut(command)) == shortcut) {
            return title(command);
        }
    }
    for (const FixedShortcut& fixed : fixedShortcuts()) {
        if (fixed.shortcut == shortcut) {
            return fixed.title;
        }
    }
    return std::nullopt;
}

QString clashText(const QString& title) {
    return QStringLiteral("Ce raccourci est déjà utilisé par « ") + title + QStringLiteral(" ».");
}

} // namespace lyrelle::ShortcutRules
