/*
 * Converts a shortcut between its stored names and what Qt and the user need. One table of named
 * keys serves both the binding (`keyEquivalent`, `keySequence`) and the label (`displayText`), so
 * the two agree on which names are special. The JSON functions mirror each other, and member names
 * must match in both.
 */
#include "Model/ShortcutSpec.hpp"

#include "Base/Json.hpp"

#include <QList>

namespace lyrelle {
namespace {

struct NamedKey {
    const char* name;
    Qt::Key key;
    const char* text;
};

constexpr NamedKey namedKeys[] = {
    {"space", Qt::Key_Space, "Espace"}, {"left", Qt::Key_Left, "←"},
    {"right", Qt::Key_Right, "→"},      {"up", Qt::Key_Up, "↑"},
    {"down", Qt::Key_Down, "↓"},        {"return", Qt::Key_Return, "↩"},
};

const NamedKey* namedKey(const QString& key) {
    for (const NamedKey& named : namedKeys) {
        if (key == QLatin1String(named.name)) {
            return &named;
        }
    }
    return nullptr;
}

} // namespace

Qt::Key ShortcutSpec::keyEquivalent() const {
    // Names are tried first; otherwise "space" would bind S, its first character.
    if (const NamedKey* named = namedKey(key)) {
        return named->key;
    }
    // Code points rather than UTF-16 units keep a character outside the basic plane whole.
    const QList<uint> characters = key.toUcs4();
    if (characters.isEmpty()) {
        return Qt::Key_Space;
    }
    // Qt names a letter's key by its upper-case form.
    const char32_t first = characters.front();
    // "r" becomes "R", 0x52, which is `Qt::Key_R`. Upper-casing can lengthen the text ("ß" gives
    // "SS"), so only the first code point is used.
    return Qt::Key(QString::fromUcs4(&first, 1).toUpper().toUcs4().front());
}

QKeySequence ShortcutSpec::keySequence() const {
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ControlModifier, command);
    modifiers.setFlag(Qt::AltModifier, option);
    modifiers.setFlag(Qt::ShiftModifier, shift);
    modifiers.setFlag(Qt::MetaModifier, control);
    return QKeySequence(QKeyCombination(modifiers, keyEquivalent()));
}

QString ShortcutSpec::displayText() const {
    QString text;
    if (command) {
        text += QStringLiteral("Ctrl+");
    }
    if (option) {
        text += QStringLiteral("Alt+");
    }
    if (shift) {
        text += QStringLiteral("Maj+");
    }
    if (control) {
        text += QStringLiteral("Super+");
    }
    const NamedKey* named = namedKey(key);
    return text + (named ? QString::fromUtf8(named->text) : key.toUpper());
}

std::string encodeShortcuts(const ShortcutMap& shortcuts) {
    Json object = Json::object();
    for (const auto& [command, spec] : shortcuts) {
        object[command.toStdString()] = {{"key", spec.key.toStdString()},
                                         {"command", spec.command},
                                         {"shift", spec.shift},
                                         {"option", spec.option},
                                         {"control", spec.control}};
    }
    // The map is sorted by command, so equal maps give the same text.
    return object.dump();
}

std::optional<ShortcutMap> decodeShortcuts(std::string_view text) {
    try {
        const Json object = json::parse(text);
        // Valid JSON of another shape, such as `[]`, is refused here.
        if (!object.is_object()) {
            return std::nullopt;
        }
        ShortcutMap shortcuts;
        for (const auto& [command, spec] : object.items()) {
            shortcuts[QString::fromStdString(command)] = ShortcutSpec{
                .key = QString::fromStdString(json::required<std::string>(spec, "key")),
                .command = json::required<bool>(spec, "command"),
                .shift = json::required<bool>(spec, "shift"),
                .option = json::required<bool>(spec, "option"),
                .control = json::required<bool>(spec, "control"),
            };
        }
        // "{}" gives an empty map, which differs from none: the value was readable and holds no
        // custom shortcut.
        return shortcuts;
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

} // namespace lyrelle
