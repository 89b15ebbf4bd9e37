/*
 * Builds the menu bar's rows from one fixed table and carries out the row chosen by its action id.
 * Once a context is attached, signals from the model, the player and the settings lead to
 * `refresh`, which recomputes the rows and announces those that differ. `trigger` goes the other
 * way: it finds the id in the table, checks that the matching row is enabled and calls the `run`
 * overload for the entry's kind. The table and the rows share their order, so a position in one is
 * valid in the other.
 */
#include "Views/Shell/CommandsListModel.hpp"

#include "Audio/PlaybackController.hpp"
#include "Model/AppCommand.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/FixedShortcuts.hpp"
#include "Model/OpenSection.hpp"
#include "Model/UserDefaults.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/AppWindows.hpp"
#include "Views/Common/NewPlaylistRequest.hpp"
#include "Views/Common/OfflineMode.hpp"
#include "Views/Shell/CommandRules.hpp"

#include <QDir>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <optional>
#include <variant>

namespace lyrelle {

// The items that are no keyboard command of the shortcuts page.
enum class MenuOnly {
    // Each value needs an entry in entries() to show in the menu and a case in run(MenuOnly) to do
    // something.
    openFiles,
    newPlaylist,
    settings,
    quit,
    fullSync,
    forcedOffline,
    downloadedOnly,
    downloads
};

namespace {

// One item of the menu bar. A command's item takes its id, title and shortcut from the command; the
// others have their own id, and their title and shortcut from their fixed shortcut, or a title and
// no shortcut.
struct Entry {
    // The alternative held here decides where the title and shortcut come from in refresh(), and
    // which run() overload trigger() calls.
    std::variant<AppCommand, MenuOnly> action;
    const char* menu;
    bool separatorAbove = false;
    // Null for a command, whose id comes from rawValue(); a MenuOnly entry must set it, because
    // actionId() reads it.
    const char* id = nullptr;
    // Set for the entries that take their title from here rather than from a fixed shortcut.
    const char* title = nullptr;
    bool checkable = false;
};

// The menus' order is the bar's: "Fichier", "Affichage", "Lecture", "Bibliothèque".
const std::vector<Entry>& entries() {
    using enum AppCommand;
    // Built once, on the first call, and constant afterwards. The position of an entry is also its
    // row number in the model, so reordering this list reorders the menus.
    static const std::vector<Entry> all{
        {MenuOnly::openFiles, "file", false, "openFiles"},
        {MenuOnly::newPlaylist, "file", false, "newPlaylist"},
        {MenuOnly::settings, "file", true, "settings"},
        {MenuOnly::quit, "file", true, "quit"},

        {showNowPlaying, "view"},
        {showQueue, "view"},
        {miniPlayer, "view"},
        {find, "view", true},

        {playPause, "playback"},
        {next, "playback"},
        {previous, "playback"},
        {seekForward, "playback", true},
        {seekBackward, "playback"},
        {volumeUp, "playback", true},
        {volumeDown, "playback"},
        {toggleShuffle, "playback", true},
        {cycleRepeat, "playback"},
        {toggleFavorite, "playback", true},
        {downloadCurrent, "playback"},

        {sync, "library"},
        {MenuOnly::fullSync, "library", false, "fullSync", "Tout resynchroniser"},
        {MenuOnly::forcedOffline, "library", true, "forcedOffline", "Mode hors ligne", true},
        {MenuOnly::downloadedOnly, "library", false, "downloadedOnly", "Téléchargés seulement", true},
        {MenuOnly::downloads, "library", true, "downloads"},
    };
    return all;
}

// Three titles follow the player; the others are the commands' own.
QString commandTitle(AppCommand command, const PlaybackController& player) {
    switch (command) {
    case AppCommand::playPause:
        return CommandRules::playPauseTitle(player.isPlaying());
    case AppCommand::toggleShuffle:
        return CommandRules::shuffleTitle(player.queue().shuffle());
    case AppCommand::cycleRepeat:
        return CommandRules::repeatTitle(player.queue().repeatMode());
    default:
        return title(command);
    }
}

// refresh() stores this id in the row and trigger() compares with it, so both sides derive it in
// the same way.
QString actionId(const Entry& entry) {
    const auto* command = std::get_if<AppCommand>(&entry.action);
    return command ? rawValue(*command) : QString::fromLatin1(entry.id);
}

} // namespace

void CommandsListModel::setContext(AppContext* context) {
    // attach() runs as the slot's callback, with the context that was taken.
    context_.take(*this, context, [this](AppContext& taken) { attach(taken); });
}

void CommandsListModel::attach(AppContext& context) {
    AppModel* app = context.app();
    AppSettings* settings = context.settings();
    connect(app, &AppModel::phaseChanged, this, &CommandsListModel::followPhase);
    connect(app, &AppModel::playerStateChanged, this, &CommandsListModel::refresh);
    connect(settings, &AppSettings::shortcutsChanged, this, &CommandsListModel::refresh);
    connect(settings, &AppSettings::forcedOfflineChanged, this, &CommandsListModel::refresh);
    connect(settings, &AppSettings::downloadedOnlyChanged, this, &CommandsListModel::refresh);
    // The reset covers the first fill, in which refresh() replaces the whole list without emitting
    // a row signal. The signals connected above report later changes only, hence this explicit
    // first call.
    beginResetModel();
    refresh();
    endResetModel();
}

// Makes the whole list anew from the current state, then compares it with the rows in place. It
// dereferences the context, so it must not run before one is set.
void CommandsListModel::refresh() {
    const AppModel& app = *context_->app();
    const AppSettings& settings = *context_->settings();
    const PlaybackController& player = app.playback();
    std::vector<Item> made;
    made.reserve(entries().size());
    for (const Entry& entry : entries()) {
        Item item{.menu = QString::fromLatin1(entry.menu),
                  .checkable = entry.checkable,
                  .separatorAbove = entry.separatorAbove,
                  .actionId = actionId(entry)};
        std::optional<ShortcutSpec> shortcut;
        // A command asks the settings for its shortcut, which may be none, and its title may
        // depend on the player.
        if (const auto* command = std::get_if<AppCommand>(&entry.action)) {
            shortcut = settings.shortcut(*command);
            item.title = commandTitle(*command, player);
        } else {
            const MenuOnly only = std::get<MenuOnly>(entry.action);
            // The lookup goes by action id. When it finds nothing, the title comes from the table
            // and the shortcut stays empty.
            const FixedShortcut* fixed = fixedShortcut(item.actionId);
            item.title = fixed ? fixed->title : QString::fromUtf8(entry.title);
            if (fixed) {
                shortcut = fixed->shortcut;
            }
            // The new-playlist item is the one row that can be disabled: it waits for the ready
            // phase. Commands keep the default, enabled, even without a current track; run() deals
            // with that case.
            item.enabled = only != MenuOnly::newPlaylist || app.phase() == AppModel::Phase::ready;
            // Only the two toggles can be checked, each from its own setting; the other rows give
            // false.
            item.checked = (only == MenuOnly::forcedOffline && settings.forcedOffline()) ||
                           (only == MenuOnly::downloadedOnly && settings.downloadedOnly());
        }
        if (shortcut) {
            item.sequence = shortcut->keySequence().toString(QKeySequence::PortableText);
            item.shortcutText = shortcut->displayText();
        }
        made.push_back(std::move(item));
    }
    // The table has a fixed size, so the sizes differ only while items_ is still empty, on the
    // first fill inside attach()'s reset.
    if (items_.size() != made.size()) {
        items_ = std::move(made);
        return;
    }
    // Only rows that changed are announced, so the view keeps the others. When playback pauses,
    // for example, the play/pause title goes from "Pause" to "Lecture" while rows with equal
    // values stay silent. No role list is passed, which tells the view that any role of the row
    // may have changed.
    for (std::size_t row = 0; row < made.size(); ++row) {
        if (made[row] != items_[row]) {
            items_[row] = std::move(made[row]);
            emit dataChanged(index(int(row)), index(int(row)));
        }
    }
}

int CommandsListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant CommandsListModel::data(const QModelIndex& index, int role) const {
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

QHash<int, QByteArray> CommandsListModel::roleNames() const {
    return {{menuRole, "menu"},           {titleRole, "title"},       {enabledRole, "enabled"},
            {checkableRole, "checkable"}, {checkedRole, "checked"},   {separatorAboveRole, "separatorAbove"},
            {actionIdRole, "actionId"},   {sequenceRole, "sequence"}, {shortcutTextRole, "shortcutText"}};
}

QStringList CommandsListModel::audioNameFilters() {
    QStringList patterns;
    for (const QString& extension : AppModel::openableAudioExtensions()) {
        patterns.append(QStringLiteral("*.") + extension);
    }
    // Sorting gives the patterns a stable order whatever order the extensions come in: "flac" and
    // "mp3" give "Fichiers audio (*.flac *.mp3)".
    std::sort(patterns.begin(), patterns.end());
    return {QStringLiteral("Fichiers audio (") + patterns.join(u' ') + u')'};
}

QUrl CommandsListModel::openFilesFolder() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return QUrl::fromLocalFile(!music.isEmpty() && QDir(music).exists() ? music : QDir::homePath());
}

void CommandsListModel::followPhase() {
    // Comes before the early return below, because the new-playlist item depends on the phase in
    // all builds.
    refresh();
    if (!AppModel::isDebugBuild || launchMenuShown_ || context_->app()->phase() != AppModel::Phase::ready) {
        return;
    }
    // The flag is set only when the setting has a value; without one, the setting is read again
    // the next time the phase becomes ready.
    if (const auto title = context_->app()->defaults().string(QStringLiteral("LyrelleOpenMenu"))) {
        launchMenuShown_ = true;
        emit launchMenuRequested(*title);
    }
}

void CommandsListModel::trigger(const QString& actionId) {
    // Without a context the rows have not been filled, and the lookup below would index an empty
    // list.
    if (!context_) {
        return;
    }
    const auto& all = entries();
    // The function needs its namespace here because the parameter of the same name hides it.
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](const Entry& entry) { return lyrelle::actionId(entry) == actionId; });
    // The entry's offset in the table serves as its row number. The enabled state is checked here
    // too, so a caller that does not go through the menu cannot run a disabled item.
    if (found == all.end() || !items_[std::size_t(found - all.begin())].enabled) {
        return;
    }
    // The generic lambda is instantiated for both alternatives, and overload resolution picks the
    // matching run().
    std::visit([this](auto action) { run(action); }, found->action);
}

void CommandsListModel::run(AppCommand command) {
    AppModel& app = *context_->app();
    AppSettings& settings = *context_->settings();
    AppActions& actions = *context_->actions();
    PlaybackController& player = app.playback();
    // Null when nothing is current; the cases that need a track test it and otherwise do nothing.
    const Track* current = player.currentTrack();
    switch (command) {
    case AppCommand::playPause:
        player.togglePlay();
        return;
    case AppCommand::next:
        player.next();
        return;
    case AppCommand::previous:
        player.previous();
        return;
    case AppCommand::seekForward:
    case AppCommand::seekBackward:
        // The same step serves both directions, its sign giving the way: positive forward,
        // negative backward.
        player.skip(command == AppCommand::seekForward ? seekStepSeconds : -seekStepSeconds);
        return;
    case AppCommand::volumeUp:
    case AppCommand::volumeDown: {
        // Read back after the set to tell whether the step had an effect. From 1.0 a step up gives
        // 1.0 again, so the values are equal and the configuration is applied directly.
        const double before = settings.volume();
        settings.setVolume(CommandRules::volumeStep(before, command == AppCommand::volumeUp));
        // A change reaches the player through the setting (PlaybackModel); at its bound the volume
        // stays, and the player follows the settings again all the same.
        if (settings.volume() == before) {
            player.apply(settings.audioConfig());
        }
        return;
    }
    case AppCommand::toggleShuffle:
        player.toggleShuffle();
        return;
    case AppCommand::cycleRepeat:
        player.cycleRepeat();
        return;
    case AppCommand::toggleFavorite:
        if (current) {
            actions.toggleFavorite(*current);
        }
        return;
    case AppCommand::downloadCurrent:
        if (current) {
            actions.downloadTracks({*current});
        }
        return;
    case AppCommand::showNowPlaying:
        // Without a current track the panel keeps its present state, open or closed.
        if (current) {
            app.setShowNowPlaying(!app.showNowPlaying());
        }
        return;
    case AppCommand::showQueue:
        app.setShowQueue(!app.showQueue());
        return;
    case AppCommand::miniPlayer:
        openWindow(QStringLiteral("mini"));
        return;
    case AppCommand::find:
        // The search field sits in the toolbar, which the now-playing panel hides.
        app.setShowNowPlaying(false);
        emit app.searchFocusRequested();
        return;
    case AppCommand::sync:
        actions.performSync();
        return;
    }
}

// The items that need the window only emit a signal; the others act through the context.
void CommandsListModel::run(MenuOnly action) {
    AppSettings& settings = *context_->settings();
    switch (action) {
    case MenuOnly::openFiles:
        emit openFilesRequested();
        return;
    case MenuOnly::newPlaylist:
        context_->request()->requestEmptyPlaylist();
        return;
    case MenuOnly::settings:
        openWindow(QStringLiteral("settings"));
        return;
    case MenuOnly::quit:
        emit quitRequested();
        return;
    case MenuOnly::fullSync:
        context_->actions()->performFullSync();
        return;
    case MenuOnly::forcedOffline:
        // Passes the opposite of the current setting. The check mark follows when the setting's
        // change signal brings refresh().
        chooseOfflineMode(*context_->actions(), !settings.forcedOffline());
        return;
    case MenuOnly::downloadedOnly:
        settings.setDownloadedOnly(!settings.downloadedOnly());
        return;
    case MenuOnly::downloads:
        openSection(*context_->app(), SidebarItem{SidebarItem::Kind::downloads, {}});
        return;
    }
}

void CommandsListModel::openWindow(const QString& id) {
    // A context may have no windows object; the request is then ignored.
    if (AppWindows* windows = context_->windows()) {
        windows->open(id);
    }
}

void CommandsListModel::openFiles(const QList<QUrl>& urls) {
    // Files that arrive before a context is set are ignored.
    if (context_) {
        context_->actions()->openFiles(urls);
    }
}

} // namespace lyrelle
