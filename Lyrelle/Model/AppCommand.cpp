/*
 * Keeps each command's raw name, French title and default shortcut in one table, which the three
 * public lookups read. The enum's value is the row's index, so the table must follow the enum's
 * order.
 */
#include "Model/AppCommand.hpp"

namespace lyrelle {
namespace {

struct CommandRow {
    const char* raw;
    const char* title;
    ShortcutSpec shortcut;
};

// The flags come as command, shift, option: keys("s", true, false, true) means command and option
// with S, without shift.
ShortcutSpec keys(const char* key, bool command, bool shift = false, bool option = false) {
    return ShortcutSpec{
        .key = QString::fromLatin1(key), .command = command, .shift = shift, .option = option};
}

const CommandRow& row(AppCommand command) {
    // Built once, on the first call, so the references returned stay valid.
    static const CommandRow rows[] = {
        {"playPause", "Lecture / pause", keys("space", false)},
        {"next", "Piste suivante", keys("right", true)},
        {"previous", "Piste précédente", keys("left", true)},
        {"seekForward", "Avancer de %1 secondes", keys("right", true, true)},
        {"seekBackward", "Reculer de %1 secondes", keys("left", true, true)},
        {"volumeUp", "Augmenter le volume", keys("up", true)},
        {"volumeDown", "Baisser le volume", keys("down", true)},
        {"toggleShuffle", "Lecture aléatoire", keys("s", true, false, true)},
        {"cycleRepeat", "Répétition", keys("r", true, false, true)},
        {"toggleFavorite", "Ajouter aux favoris", keys("l", true)},
        {"showNowPlaying", "Afficher la lecture en cours", keys("p", true, true)},
        {"showQueue", "Afficher la file d’attente", keys("u", true, false, true)},
        {"miniPlayer", "Mini-lecteur", keys("m", true, true)},
        {"find", "Rechercher", keys("f", true)},
        {"sync", "Synchroniser maintenant", keys("r", true)},
        {"downloadCurrent", "Télécharger le titre en cours", keys("d", true)},
    };
    // This checks the number of rows only: two swapped rows would still compile and exchange their
    // commands' names, titles and shortcuts.
    static_assert(std::size(rows) == allAppCommands.size());
    return rows[static_cast<std::size_t>(command)];
}

} // namespace

QString rawValue(AppCommand command) {
    return QString::fromLatin1(row(command).raw);
}

QString title(AppCommand command) {
    const QString title = QString::fromUtf8(row(command).title);
    // Only these two titles hold a %1; with a step of 10 the first reads "Avancer de 10 secondes".
    return command == AppCommand::seekForward || command == AppCommand::seekBackward
               ? title.arg(seekStepSeconds)
               : title;
}

ShortcutSpec defaultShortcut(AppCommand command) {
    return row(command).shortcut;
}

} // namespace lyrelle
