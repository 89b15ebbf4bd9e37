#pragma once

#include <QKeySequence>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lyrelle {

// A keyboard shortcut: a key name and the modifiers held with it. `key` is "space", "left",
// "right", "up", "down", "return", or the character the key types, in lower case.
//
// On Linux `command` is the Ctrl key, `option` Alt, `shift` Shift and `control` the Super key (Qt's
// Meta), so that the shortcuts keep their shape from one desktop to the other.
struct ShortcutSpec {
    QString key;
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;

    // The key a menu item or button is bound to: the named keys by exact name, else the key of the
    // first character (Qt's keys have no case: "Return" binds R), the space bar for an empty key.
    Qt::Key keyEquivalent() const;
    // The key with its modifiers.
    QKeySequence keySequence() const;
    // The readable text: "Ctrl+", "Alt+", "Maj+", "Super+" in that order, then "Espace", "←", "→",
    // "↑", "↓", "↩" for the named keys, any other key upper-cased.
    QString displayText() const;

    bool operator==(const ShortcutSpec&) const = default;
};

// The user's shortcuts by command raw value; a command without an entry uses its default.
using ShortcutMap = std::map<QString, ShortcutSpec>;

// The stored form: one JSON object of raw value -> {"key","command","shift","option","control"}.
std::string encodeShortcuts(const ShortcutMap& shortcuts);
// None when the text is not that object or any entry lacks one of the five members or has one of
// another type: the stored value is then unreadable as a whole.
std::optional<ShortcutMap> decodeShortcuts(std::string_view text);

} // namespace lyrelle
