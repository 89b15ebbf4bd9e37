/*
 * Keeps the fixed shortcuts in one table, built on first use and searched in order by action id.
 */
#include "Model/FixedShortcuts.hpp"

#include <algorithm>

namespace lyrelle {

namespace {

// Each shortcut made here has the command modifier; option is added only on request, as for the
// downloads entry. Titles are read as UTF-8 because they hold accents, ids and keys as Latin-1.
FixedShortcut fixed(const char* actionId, const char* title, const char* key, bool option = false) {
    return FixedShortcut{
        .actionId = QString::fromLatin1(actionId),
        .title = QString::fromUtf8(title),
        .shortcut = ShortcutSpec{.key = QString::fromLatin1(key), .command = true, .option = option}};
}

} // namespace

const std::vector<FixedShortcut>& fixedShortcuts() {
    static const std::vector<FixedShortcut> all{
        fixed("openFiles", "Ouvrir des fichiers audio…", "o"),
        fixed("newPlaylist", "Nouvelle liste de lecture…", "n"),
        fixed("settings", "Réglages…", ","),
        fixed("quit", "Quitter", "q"),
        fixed("downloads", "Téléchargements", "j", true),
    };
    return all;
}

// The pointer leads into the static table, so callers may keep it but must not delete it.
const FixedShortcut* fixedShortcut(const QString& actionId) {
    const auto& all = fixedShortcuts();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](const FixedShortcut& item) { return item.actionId == actionId; });
    return found != all.end() ? &*found : nullptr;
}

} // namespace lyrelle
