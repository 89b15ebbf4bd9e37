#pragma once

#include "Model/AppCommand.hpp"
#include "Model/ShortcutSpec.hpp"

#include <QString>
#include <optional>

// What a key typed on the shortcuts page records, and what already holds a shortcut. Pure
// functions.
namespace lyrelle::ShortcutRules {

// A key pressed while a shortcut is being recorded.
struct TypedKey {
    enum class Kind {
        // Escape: the recording ends, nothing changes.
        cancel,
        // A modifier alone: the recording waits for the key it goes with.
        modifier,
        // A key that names nothing a shortcut can hold (a function key, Tab): the recording ends,
        // nothing changes.
        unnamed,
        // A character without Ctrl, Alt or Super (Shift alone does not count): refused.
        plain,
        // The shortcut in `shortcut`.
        shortcut,
    };
    Kind kind;
    ShortcutSpec shortcut{};

    bool operator==(const TypedKey&) const = default;
};

// The key's name: "space", "left", "right", "up", "down", "return" for those keys (Enter too),
// else the character the key stands for in lower case, whatever modifiers are held. Qt gives a
// letter's key without case and a character's key as the character; `text` serves only when the
// key has no code. None for a key that types no character.
std::optional<QString> keyName(int key, const QString& text);

// What the key press `key`, typing `text`, with `modifiers` held records. Ctrl is the shortcut's
// command flag, Alt its option, Shift its shift and Super (Qt's Meta) its control.
TypedKey typedKey(int key, const QString& text, Qt::KeyboardModifiers modifiers);

// The title of what already holds `shortcut` besides `recording`: the first other command whose
// shortcut (the user's in `shortcuts`, else its default) it is, else the menu item with that fixed
// shortcut. None when it is free.
std::optional<QString> holder(const ShortcutSpec& shortcut, AppCommand recording,
                              const ShortcutMap& shortcuts);

// The toast that refuses a shortcut held by `title`.
QString clashText(const QString& title);

} // namespace lyrelle::ShortcutRules
