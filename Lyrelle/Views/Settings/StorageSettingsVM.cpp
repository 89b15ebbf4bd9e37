/*
 * Keeps the storage page's figures and passes its actions to the app model. Showing the page, a
 * library change or a move's start or end reaches load through the loader, while account changes
 * and finished actions reach it through reload. load reads the figures through the bridge, and
 * apply stores them and tells QML. The texts are computed from stats_ and usage_ when asked, and
 * an empty usage_ means that nothing is known yet or no session exists.
 */
#include "Views/Settings/StorageSettingsVM.hpp"

#include "Audio/PlaybackController.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/StorageManager.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/ByteCountText.hpp"
#include "Views/Common/HomePath.hpp"
#include "Views/Settings/StorageSettingsRules.hpp"

#include <QVariantMap>

namespace lyrelle {
namespace {

// The page's own part of the reload key: whether no move runs.
QString moveKey(const AppModel& app) {
    return app.moveProgress() ? QStringLiteral("false") : QStringLiteral("true");
}

} // namespace

StorageSettingsVM::StorageSettingsVM(QObject* parent) : ViewModel(parent) {}

StorageSettingsVM::~StorageSettingsVM() = default;

void StorageSettingsVM::useBridge(std::unique_ptr<StoreBridge> bridge) {
    loader_.useBridge(std::move(bridge));
}

void StorageSettingsVM::attach(AppContext& context) {
    AppModel& app = *context.app();
    loader_.attach(app);
    connect(&app, &AppModel::moveProgressChanged, this, &StorageSettingsVM::followMove);
    connect(&app, &AppModel::isOnlineChanged, this, &StorageSettingsVM::clearableChanged);
    // Signing out, or in as another account, changes the figures without a library change.
    connect(&app, &AppModel::accountChanged, this, &StorageSettingsVM::reload);
    // The page may have been shown before it had a context; followShown did nothing then, so it is
    // asked again.
    followShown();
}

void StorageSettingsVM::setShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    emit shownChanged();
    followShown();
}

void StorageSettingsVM::followShown() {
    if (!context_) {
        return;
    }
    if (shown_) {
        loader_.show(moveKey(*context_->app()));
    } else {
        loader_.hide();
    }
}

void StorageSettingsVM::followMove() {
    // Sent at each step of the progress, whereas the key below keeps the same text from step to
    // step and differs only once a move starts or ends.
    emit moveChanged();
    loader_.setKey(moveKey(*context_->app()));
}

void StorageSettingsVM::reload() {
    if (context_ && shown_) {
        // Goes around the loader, with a token that can never ask for a stop. The run number alone
        // keeps such a load in order with the loader's own.
        load({});
    }
}

void StorageSettingsVM::load(const std::stop_token& stop) {
    // Numbered when asked, not when answered, so that apply can tell which load is newer.
    const std::uint64_t run = ++lastRun_;
    const std::shared_ptr<LibrarySession> session = context_->app()->session();
    if (!session) {
        // Answers at once with empty figures. As this run has the highest number, a read still
        // under way for the former session is dropped when it answers.
        apply(run, Load{});
        return;
    }
    loader_.bridge().fetch(
        *this, stop,
        [session](LibraryStore& store) {
            Load read;
            read.stats = store.stats();
            // Walks three folders, the stream cache among them with its thousands of files.
            read.usage = session->storage().usage(read.stats.downloadedBytes);
            return read;
        },
        [run](StorageSettingsVM& page, Load read) { page.apply(run, std::move(read)); });
}

void StorageSettingsVM::apply(std::uint64_t run, Load load) {
    // Loads may answer out of order: an older one would bring back figures that are gone.
    if (run <= shownRun_) {
        return;
    }
    shownRun_ = run;
    stats_ = load.stats;
    usage_ = std::move(load.usage);
    // All three are needed: artworkClearable and canChangeFolder also depend on usage_ but notify
    // through the other two signals.
    emit loadChanged();
    emit clearableChanged();
    emit moveChanged();
}

QString StorageSettingsVM::location() const {
    return usage_ ? abbreviatedHomePath(QString::fromStdString(usage_->libraryRoot.string())) : QString();
}

QVariantList StorageSettingsVM::rows() const {
    QVariantList made;
    if (usage_) {
        for (const StorageSettingsRules::Row& row : StorageSettingsRules::libraryRows(stats_, *usage_)) {
            made.append(QVariantMap{{QStringLiteral("name"), row.name},
                                    {QStringLiteral("label"), row.label},
                                    {QStringLiteral("value"), row.value}});
        }
    }
    return made;
}

QString StorageSettingsVM::streamCacheText() const {
    return usage_ ? byteCountText(usage_->streamCacheBytes) : QString();
}

QString StorageSettingsVM::artworkText() const {
    return usage_ ? byteCountText(usage_->artworkBytes) : QString();
}

bool StorageSettingsVM::artworkClearable() const {
    // Depends on both the figures and the connection, hence a signal of its own.
    return usage_ && context_ && StorageSettingsRules::artworkClearable(*usage_, context_->app()->isOnline());
}

QString StorageSettingsVM::clusterText() const {
    return usage_ ? StorageSettingsRules::clusterText(stats_) : QString();
}

bool StorageSettingsVM::moving() const {
    return context_ && context_->app()->moveProgress().has_value();
}

double StorageSettingsVM::moveProgress() const {
    return context_ ? context_->app()->moveProgress().value_or(0.0) : 0.0;
}

QString StorageSettingsVM::progressText() const {
    return moving() ? StorageSettingsRules::progressText(moveProgress()) : QString();
}

void StorageSettingsVM::openFolder() {
    // An available root implies figures, and these come only from a load, which needs the context;
    // so both can be used unchecked.
    if (rootAvailable()) {
        context_->actions()->openFolder(usage_->libraryRoot);
    }
}

void StorageSettingsVM::clearStreamCache() {
    if (!context_) {
        return;
    }
    AppModel& app = *context_->app();
    // The player may be reading a file of the cache: it lets go first.
    app.playback().stop();
    // The page may be gone when the model answers: the QPointer is then null and nothing is
    // reloaded.
    app.clearStreamCache([guard = QPointer(this)] {
        if (guard) {
            guard->reload();
        }
    });
}

void StorageSettingsVM::clearArtwork() {
    if (!context_) {
        return;
    }
    context_->app()->clearArtwork([guard = QPointer(this)] {
        if (guard) {
            guard->reload();
        }
    });
}

void StorageSettingsVM::moveTo(const QUrl& chosen) {
    // Tested here too, so a call during a move, or before the figures are known, does nothing. A
    // URL that is not a local file has no path to move to.
    if (!canChangeFolder() || !chosen.isLocalFile()) {
        return;
    }
    // Lists the chosen folder right here, before the move starts, to choose between it and its
    // subfolder.
    const std::filesystem::path destination =
        StorageSettingsRules::moveDestination(chosen.toLocalFile().toStdString());
    context_->app()->moveLibrary(destination, [guard = QPointer(this)] {
        if (guard) {
            guard->reload();
        }
    });
}

} // namespace lyrelle
