/*
 * Drives the downloads page by joining two flows. A load reads items, statistics, disk usage and
 * the library pin away from the main thread, and apply puts them on the page together; live
 * progress goes straight to the rows and causes a new load only when the number of transfers
 * changes. The getters compute their answers from the last load and the app's current state, so
 * the signals only tell the view to read again. User commands are handed to the actions object and
 * need context_ to be set.
 */
#include "Views/Downloads/DownloadsPageVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/StorageManager.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/DateTexts.hpp"

#include <QVariantMap>

namespace lyrelle {

// What one load read, applied as one.
struct DownloadsPageVM::Load {
    std::vector<DownloadItem> items;
    LibraryStats stats;
    // Computed from the downloaded bytes in the stats of the same load, so the two agree.
    StorageUsage usage;
    bool keepingLibrary = false;
};

// Dates are written in French whatever the system's language, but in the system's time zone as
// read here.
DownloadsPageVM::DownloadsPageVM(QObject* parent) : ViewModel(parent) {
    rows_.setDateFormat(DateTexts::frenchLocale(), QTimeZone::systemTimeZone());
}

DownloadsPageVM::~DownloadsPageVM() = default;

// Ownership of the bridge passes to the loader, from which load borrows it for each fetch.
void DownloadsPageVM::useBridge(std::unique_ptr<StoreBridge> bridge) {
    loader_.useBridge(std::move(bridge));
}

void DownloadsPageVM::attach(AppContext& context) {
    AppModel& app = *context.app();
    loader_.attach(app);
    // Speed, pause and connection changes only make the view read its getters again; none of these
    // three asks for a load.
    connect(&app, &AppModel::liveProgressChanged, this, &DownloadsPageVM::followLiveProgress);
    connect(&app, &AppModel::downloadSpeedChanged, this, &DownloadsPageVM::figuresChanged);
    connect(&app, &AppModel::downloadsPausedChanged, this, &DownloadsPageVM::statusChanged);
    connect(&app, &AppModel::isOnlineChanged, this, &DownloadsPageVM::statusChanged);
    // The rows get the current progress before the first load is asked for, so its items can be
    // drawn with live figures from the start. The key has the same form as in followLiveProgress,
    // so a later report with as many transfers is no change.
    rows_.setLive(app.liveProgress());
    loader_.show(QString::number(app.liveProgress().size()));
}

// Runs at every progress report, so it must stay cheap. Going from 2 transfers to 3 turns the key
// from "2" into "3"; more bytes on the same 2 leave it alone.
void DownloadsPageVM::followLiveProgress() {
    const LiveProgressMap& live = context_->app()->liveProgress();
    rows_.setLive(live);
    // A download that starts or stops running reloads the page; its progress alone does not.
    loader_.setKey(QString::number(live.size()));
}

// The first function works on the store away from the main thread and must not touch the page,
// hence the captured session, whose shared pointer also keeps it alive until the read ends. The
// second receives the page and hands it the result, with the run number apply needs to put answers
// in order.
void DownloadsPageVM::load(std::uint64_t run, const std::stop_token& stop) {
    const std::shared_ptr<LibrarySession> session = context_->app()->session();
    loader_.bridge().fetch(
        *this, stop,
        [session](LibraryStore& store) {
            Load read;
            read.items = store.downloads(std::nullopt, downloadLimit);
            read.stats = store.stats();
            // Walks folders: off the main thread, like the store's reads.
            read.usage = session->storage().usage(read.stats.downloadedBytes);
            read.keepingLibrary = store.isPinned(PinKind::library, "all");
            return read;
        },
        [run](DownloadsPageVM& page, Load read) { page.apply(run, std::move(read)); });
}

void DownloadsPageVM::apply(std::uint64_t run, Load load) {
    // Loads may answer out of order: one older than the load shown would bring back what is gone.
    if (run <= shownRun_) {
        return;
    }
    // Once run 5 is shown, a late run 4 is dropped by the test above.
    shownRun_ = run;
    // Rows, statistics and usage are all replaced before the first signal, because the getters
    // that a signal makes the view call read them together.
    rows_.setItems(std::move(load.items));
    stats_ = load.stats;
    usage_ = std::move(load.usage);
    // stopKeeping may already have cleared the flag; comparing avoids announcing the same value
    // twice.
    if (keepingLibrary_ != load.keepingLibrary) {
        keepingLibrary_ = load.keepingLibrary;
        emit keepingLibraryChanged();
    }
    const bool first = !loaded_;
    loaded_ = true;
    emit loadChanged();
    emit figuresChanged();
    emit statusChanged();
    // Announced once, by the first load applied, and after the other signals so that the content
    // is already up to date.
    if (first) {
        emit loadedChanged();
    }
}

QVariantList DownloadsPageVM::figures() const {
    // Without a context the speed counts as 0, which leaves the speed figure out.
    const double speed = context_ ? context_->app()->downloadSpeed() : 0;
    QVariantList made;
    for (const DownloadsPageRules::Figure& figure : DownloadsPageRules::figures(stats_, usage_, speed)) {
        made.append(QVariantMap{{QStringLiteral("value"), figure.value},
                                {QStringLiteral("caption"), figure.caption}});
    }
    return made;
}

bool DownloadsPageVM::canKeepLibrary() const {
    return context_ && DownloadsPageRules::canKeepLibrary(context_->app()->isOnline(), stats_);
}

DownloadsPageRules::Notice DownloadsPageVM::notice() const {
    if (!context_) {
        return {};
    }
    const AppModel& app = *context_->app();
    // Pause and connection are the app's present state, whereas the queued flag dates from the
    // last items given to the rows.
    return DownloadsPageRules::notice(app.downloadsPaused(), app.isOnline(), rows_.anyQueued());
}

DownloadsPageRules::ToolbarButton DownloadsPageVM::toolbar() const {
    using Section = DownloadListModel::Section;
    const bool anyRunningOrWaiting = rows_.count(Section::running) + rows_.count(Section::waiting) > 0;
    return DownloadsPageRules::toolbarButton(anyRunningOrWaiting,
                                             context_ && context_->app()->downloadsPaused());
}

QString DownloadsPageVM::deleteAllButton() const {
    return DownloadsPageRules::deleteAllButton(rows_.count(DownloadListModel::Section::done));
}

// The page keeps no pause flag of its own: it asks for the opposite of the app's, and the change
// comes back through downloadsPausedChanged.
void DownloadsPageVM::togglePause() {
    context_->actions()->setDownloadsPaused(!context_->app()->downloadsPaused());
}

void DownloadsPageVM::startKeepLibrary() {
    context_->actions()->libraryDownloadEstimate(
        [guard = QPointer(this)](std::int64_t needed, std::int64_t free, std::int64_t tracks) {
            if (!guard) {
                return;
            }
            guard->keepDialog_ = DownloadsPageRules::keepLibraryDialog(needed, free, tracks);
            emit guard->estimateChanged();
            emit guard->keepLibraryEstimated();
        });
}

void DownloadsPageVM::confirmKeepLibrary() {
    // Checked again here, so the pin does not depend on the view having disabled the button.
    if (keepDialog_.enoughRoom) {
        context_->actions()->pinLibrary();
    }
}

void DownloadsPageVM::stopKeeping() {
    context_->actions()->unpinLibrary();
    // At once: the next load reads the pin again.
    if (keepingLibrary_) {
        keepingLibrary_ = false;
        emit keepingLibraryChanged();
    }
}

void DownloadsPageVM::retryFailed() {
    context_->actions()->retryFailedDownloads();
}

// Takes every finished download of the last load, also those beyond the shown limit, to match the
// number on the button.
void DownloadsPageVM::deleteAll() {
    QStringList ids;
    for (const std::string& id : rows_.doneIDs()) {
        ids.append(QString::fromStdString(id));
    }
    context_->actions()->removeDownloadsUnpinningLibrary(ids);
}

void DownloadsPageVM::openFolder() {
    // Has to come first, as usage_ holds nothing to dereference until a load has been applied.
    if (folderAvailable()) {
        context_->actions()->openFolder(usage_->libraryRoot);
    }
}

void DownloadsPageVM::activate(int row) {
    // Null for a header row. The pointer leads into the model's own items, which the next load
    // replaces, so it must not be kept past this call.
    const DownloadItem* item = rows_.item(row);
    if (!item) {
        return;
    }
    const QString id = QString::fromStdString(item->trackID);
    switch (DownloadRowRules::stateAction(item->state)) {
    case DownloadRowRules::StateAction::pause:
        context_->actions()->pauseDownload(id);
        break;
    case DownloadRowRules::StateAction::resume:
        context_->actions()->resumeDownload(id);
        break;
    case DownloadRowRules::StateAction::reveal:
        // Revealing needs both an open session and a stored path; lacking either, the click does
        // nothing.
        if (const auto session = context_->app()->session(); session && item->relativePath) {
            context_->actions()->reveal(session->storage().fileURL(*item->relativePath));
        }
        break;
    }
}

// One command serves both labels of this button, cancelling an unfinished download and deleting a
// finished one's file.
void DownloadsPageVM::remove(int row) {
    if (const DownloadItem* item = rows_.item(row)) {
        context_->actions()->removeDownload(QString::fromStdString(item->trackID));
    }
}

} // namespace lyrelle
