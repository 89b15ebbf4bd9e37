/*
 * Feeds the application's menus and carries out their commands. A fixed table lists the entries;
 * refresh turns each into a row, with its title, check mark, enabled state and shortcut read from
 * the app, the player and the settings, and runs again whenever one of these signals a change. A
 * chosen item comes back to trigger by its id, which finds the table entry and calls the matching
 * controller or emits a signal. Rows and table entries share their indexes, and setContext has to
 * come first, since the rows are built there.
 */
#include "Views/CommandsModel.hpp"

#include "Audio/PlaybackController.hpp"
#include "Model/AppCommand.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/UserDefaults.hpp"
#include "Views/AppActions.hpp"
#include "Views/AppContext.hpp"
#include "Views/CommandRules.hpp"
#include "Views/NewPlaylistRequest.hpp"
#include "Views/OfflineMode.hpp"
#include "Views/OpenSection.hpp"
#include "Views/WindowManager.hpp"

#include <QSet>
#include <algorithm>
#include <optional>

namespace lyrelle {

namespace {

// What trigger carries out. refresh also switches on it, to pick out the entries whose title,
// check mark or enabled state depends on the current state.
enum class Action {
    openFiles,
    newPlaylist,
    settings,
    quit,
    showNowPlaying,
    showQueue,
    miniPlayer,
    find,
    playPause,
    next,
    previous,
    seekForward,
    seekBackward,
    volumeUp,
    volumeDown,
    toggleShuffle,
    cycleRepeat,
    toggleFavorite,
    downloadCurrent,
    sync,
    fullSync,
    forcedOffline,
    downloadedOnly,
    downloads,
};

// One item of the menu bar. A configurable item takes its id, title and shortcut from its command;
// the others have their own, and a fixed shortcut or none.
struct Entry {
    Action action;
    const char* menu;
    bool separatorAbove = false;
    std::optional<AppCommand> command{};
    // An entry without a command must set both id and title, as actionId and refresh fall back on
    // them; left null they would give an item with an empty id and title.
    const char* id = nullptr;
    const char* title = nullptr;
    std::optional<ShortcutSpec> fixedShortcut{};
    bool checkable = false;
};

ShortcutSpec commandKey(const char* key, bool option = false) {
    return ShortcutSpec{.key = QString::fromLatin1(key), .command = true, .option = option};
}

// The menus' order is the bar's: "Fichier", "Affichage", "Lecture", "Bibliothèque".
const std::vector<Entry>& entries() {
    // A row of the model is an index into this list, and trigger relies on that. Entries can be
    // moved or added here, but refresh must go on making exactly one item for each, in this order.
    static const std::vector<Entry> all{
        {Action::openFiles, "file", false, {}, "openFiles", "Ouvrir des fichiers audio…", commandKey("o")},
        {Action::newPlaylist,
         "file",
         false,
         {},
         "newPlaylist",
         "Nouvelle liste de lecture…",
         commandKey("n")},
        {Action::settings, "file", true, {}, "settings", "Réglages…", commandKey(",")},
        {Action::quit, "file", true, {}, "quit", "Quitter", commandKey("q")},

        {Action::showNowPlaying, "view", false, AppCommand::showNowPlaying},
        {Action::showQueue, "view", false, AppCommand::showQueue},
        {Action::miniPlayer, "view", false, AppCommand::miniPlayer},
        {Action::find, "view", true, AppCommand::find},

        {Action::playPause, "playback", false, AppCommand::playPause},
        {Action::next, "playback", false, AppCommand::next},
        {Action::previous, "playback", false, AppCommand::previous},
        {Action::seekForward, "playback", true, AppCommand::seekForward},
        {Action::seekBackward, "playback", false, AppCommand::seekBackward},
        {Action::volumeUp, "playback", true, AppCommand::volumeUp},
        {Action::volumeDown, "playback", false, AppCommand::volumeDown},
        {Action::toggleShuffle, "playback", true, AppCommand::toggleShuffle},
        {Action::cycleRepeat, "playback", false, AppCommand::cycleRepeat},
        {Action::toggleFavorite, "playback", true, AppCommand::toggleFavorite},
        {Action::downloadCurrent, "playback", false, AppCommand::downloadCurrent},

        {Action::sync, "library", false, AppCommand::sync},
        {Action::fullSync, "library", false, {}, "fullSync", "Tout resynchroniser"},
        {Action::forcedOffline, "library", true, {}, "forcedOffline", "Mode hors ligne", {}, true},
        {Action::downloadedOnly, "library", false, {}, "downloadedOnly", "Téléchargés seulement", {}, true},
        {Action::downloads, "library", true, {}, "downloads", "Téléchargements", commandKey("j", true)},
    };
    return all;
}

// The id must be unique across the table, because trigger acts on the first entry that matches.
QString actionId(const Entry& entry) {
    return entry.command ? rawValue(*entry.command) : QString::fromLatin1(entry.id);
}

} // namespace

// Connects the model to its sources and fills it for the first time. Until then there are no rows,
// and trigger and openFiles do nothing.
void CommandsModel::setContext(AppContext* context) {
    if (context == context_) {
        return;
    }
    // A second context would leave the first one's connections in place, so that both would drive
    // the rows.
    Q_ASSERT_X(!context_, "CommandsModel", "the context is set once");
    context_ = context;
    AppModel* app = context->app();
    AppSettings* settings = context->settings();
    // followPhase calls refresh itself, so the phase needs no second connection.
    connect(app, &AppModel::phaseChanged, this, &CommandsModel::followPhase);
    connect(app, &AppModel::playerStateChanged, this, &CommandsModel::refresh);
    connect(settings, &AppSettings::shortcutsChanged, this, &CommandsModel::refresh);
    connect(settings, &AppSettings::forcedOfflineChanged, this, &CommandsModel::refresh);
    connect(settings, &AppSettings::downloadedOnlyChanged, this, &CommandsModel::refresh);
    // The first fill takes the model from no rows to all of them, which views learn through the
    // reset; refresh announces changed rows only.
    beginResetModel();
    refresh();
    endResetModel();
    emit contextChanged();
}

// Builds every row afresh, then compares it with the one shown, so that a change of state needs no
// record of which rows it touches. Reads context_ unchecked: it is called from setContext and from
// the connections made there.
void CommandsModel::refresh() {
    const AppModel& app = *context_->app();
    const AppSettings& settings = *context_->settings();
    const PlaybackController& player = app.playback();
    std::vector<Item> made;
    made.reserve(entries().size());
    for (const Entry& entry : entries()) {
        Item item{.menu = QString::fromLatin1(entry.menu),
                  .separatorAbove = entry.separatorAbove,
                  .actionId = actionId(entry)};
        // The table's own titles hold accents and an ellipsis, hence UTF-8; the ids and menu names
        // are plain ASCII. For the play, shuffle and repeat entries the switch below replaces this
        // title with one that follows the player.
        item.title = entry.command ? title(*entry.command) : QString::fromUtf8(entry.title);
        switch (entry.action) {
        case Action::newPlaylist:
            // Creating a playlist needs the ready phase. The other entries keep the default of
            // Item, and trigger checks the same flag before it acts.
            item.enabled = app.phase() == AppModel::Phase::ready;
            break;
        case Action::playPause:
            item.title = CommandRules::playPauseTitle(player.isPlaying());
            break;
        case Action::toggleShuffle:
            item.title = CommandRules::shuffleTitle(player.queue().shuffle());
            break;
        case Action::cycleRepeat:
            item.title = CommandRules::repeatTitle(player.queue().repeatMode());
            break;
        case Action::forcedOffline:
            item.checked = settings.forcedOffline();
            break;
        case Action::downloadedOnly:
            item.checked = settings.downloadedOnly();
            break;
        default:
            break;
        }
        item.checkable = entry.checkable;
        // A command's shortcut comes from the settings and may be absent; both texts then stay
        // empty.
        const std::optional<ShortcutSpec> shortcut =
            entry.command ? settings.shortcut(*entry.command) : entry.fixedShortcut;
        if (shortcut) {
            // The portable form does not vary with the platform or language, so it can be parsed
            // back into a key sequence; shortcutText is the form meant for display.
            item.sequence = shortcut->keySequence().toString(QKeySequence::PortableText);
            item.shortcutText = shortcut->displayText();
        }
        made.push_back(std::move(item));
    }
    // The table never changes size, so the counts differ on the first fill alone, when setContext
    // has a model reset open. Returning here keeps dataChanged from being emitted during that
    // reset.
    if (items_.size() != made.size()) {
        items_ = std::move(made);
        return;
    }
    // Only rows that differ are replaced and announced. When playback pauses, for instance, the
    // playPause row gets a new title while an unchanged row such as quit emits nothing.
    for (std::size_t row = 0; row < made.size(); ++row) {
        if (made[row] != items_[row]) {
            items_[row] = std::move(made[row]);
            emit dataChanged(index(int(row)), index(int(row)));
        }
    }
}

int CommandsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant CommandsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(items_.size())) {
        return {};
    }
    const Item& item = items_[std::size_t(index.row())];
    switch (role) {
    case menuRole:
        return item.menu;
    case titleRole:
        return item.title;
    case enabledRole:
        return item.enabled;
    case checkableRole:
        return item.checkable;
    case checkedRole:
        return item.checked;
    case separatorAboveRole:
        return item.separatorAbove;
    case actionIdRole:
        return item.actionId;
    case sequenceRole:
        return item.sequence;
    case shortcutTextRole:
        return item.shortcutText;
    default:
        return {};
    }
}

// These names are what QML delegates bind to, so renaming one here means changing the delegates
// too.
QHash<int, QByteArray> CommandsModel::roleNames() const {
    return {{menuRole, "menu"},           {titleRole, "title"},       {enabledRole, "enabled"},
            {checkableRole, "checkable"}, {checkedRole, "checked"},   {separatorAboveRole, "separatorAbove"},
            {actionIdRole, "actionId"},   {sequenceRole, "sequence"}, {shortcutTextRole, "shortcutText"}};
}

// Builds a single file dialog filter covering all extensions: "mp3" and "flac" would give
// "Fichiers audio (*.flac *.mp3)".
QStringList CommandsModel::audioNameFilters() {
    QStringList patterns;
    for (const QString& extension : AppModel::openableAudioExtensions()) {
        patterns.append(QStringLiteral("*.") + extension);
    }
    // Makes the text the same whatever order the extensions come in.
    std::sort(patterns.begin(), patterns.end());
    return {QStringLiteral("Fichiers audio (") + patterns.join(u' ') + u')'};
}

// Refreshes the rows at each phase change and, in debug builds, asks once for a menu to be opened
// at launch, named by a user default.
void CommandsModel::followPhase() {
    refresh();
    if (!AppModel::isDebugBuild || launchMenuShown_ || context_->app()->phase() != AppModel::Phase::ready) {
        return;
    }
    if (const auto title = context_->app()->defaults().string(QStringLiteral("LyrelleOpenMenu"))) {
        // Set only when the default is present, and before the signal, so that a later return to
        // the ready phase does not open the menu again.
        launchMenuShown_ = true;
        emit launchMenuRequested(*title);
    }
}

// Carries out the command with this id. An unknown id, a disabled item or a missing context makes
// it a silent no-op, so callers need not check first.
void CommandsModel::trigger(const QString& actionId) {
    if (!context_) {
        return;
    }
    const auto& all = entries();
    // The call is qualified because the parameter actionId hides the function of that name.
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](const Entry& entry) { return lyrelle::actionId(entry) == actionId; });
    // The position in the table serves as the row in items_. With newPlaylist, for example, row 1
    // is looked up, and the request is dropped unless the last refresh saw the ready phase.
    if (found == all.end() || !items_[std::size_t(found - all.begin())].enabled) {
        return;
    }
    AppModel& app = *context_->app();
    AppSettings& settings = *context_->settings();
    AppActions& actions = *context_->actions();
    PlaybackController& player = app.playback();
    // Null when nothing is current; the cases that use the track check for it and otherwise do
    // nothing.
    const Track* current = player.currentTrack();
    switch (found->action) {
    case Action::openFiles:
        emit openFilesRequested();
        return;
    case Action::newPlaylist:
        context_->request()->requestEmptyPlaylist();
        return;
    case Action::settings:
    case Action::miniPlayer:
        // Without a window manager both commands are ignored.
        if (WindowManager* windows = context_->windows()) {
            windows->open(found->action == Action::settings ? QStringLiteral("settings")
                                                            : QStringLiteral("mini"));
        }
        return;
    case Action::quit:
        emit quitRequested();
        return;
    case Action::showNowPlaying:
        // Guards closing as well as opening: with no current track the state is left alone.
        if (current) {
            app.setShowNowPlaying(!app.showNowPlaying());
        }
        return;
    case Action::showQueue:
        app.setShowQueue(!app.showQueue());
        return;
    case Action::find:
        emit app.searchFocusRequested();
        return;
    case Action::playPause:
        player.togglePlay();
        return;
    case Action::next:
        player.next();
        return;
    case Action::previous:
        player.previous();
        return;
    case Action::seekForward:
    case Action::seekBackward:
        player.skip(found->action == Action::seekForward ? 10.0 : -10.0);
        return;
    case Action::volumeUp:
    case Action::volumeDown:
        settings.setVolume(CommandRules::volumeStep(settings.volume(), found->action == Action::volumeUp));
        // Also when the volume stood at its bound: the player follows the settings again.
        player.apply(settings.audioConfig());
        return;
    case Action::toggleShuffle:
        player.toggleShuffle();
        return;
    case Action::cycleRepeat:
        player.cycleRepeat();
        return;
    case Action::toggleFavorite:
        if (current) {
            actions.toggleFavorite(*current);
        }
        return;
    case Action::downloadCurrent:
        if (current) {
            actions.downloadTracks({*current});
        }
        return;
    case Action::sync:
        actions.performSync();
        return;
    case Action::fullSync:
        actions.performFullSync();
        return;
    case Action::forcedOffline:
        // Asks for the opposite of the present setting. The check mark is not touched here: it
        // moves when the settings signal the change and refresh reads the new value.
        chooseOfflineMode(actions, !settings.forcedOffline());
        return;
    case Action::downloadedOnly:
        settings.setDownloadedOnly(!settings.downloadedOnly());
        return;
    case Action::downloads:
        openSection(app, SidebarItem{SidebarItem::Kind::downloads, {}});
        return;
    }
}

// Completes the openFiles command: trigger only emits openFilesRequested, and the files to open
// are handed in through this method.
void CommandsModel::openFiles(const QList<QUrl>& urls) {
    if (context_) {
        context_->actions()->openFiles(urls);
    }
}

} // namespace lyrelle
