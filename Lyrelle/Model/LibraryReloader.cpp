/*
 * Decides when a page's loader runs and under which id. Changes in the model, the settings or the
 * key lead to follow, which does nothing, restarts the pause or calls runNow. runNow is the one
 * place that starts `task_`, and the task in turn skips an id whose run has not been cancelled.
 */
#include "Model/LibraryReloader.hpp"

#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"

namespace lyrelle {

namespace {

// The task id after the revision.
QString filterAndKey(bool downloadedOnly, bool isOnline, const QString& key) {
    const bool filter = downloadedOnly || !isOnline;
    return (filter ? QStringLiteral("-true-") : QStringLiteral("-false-")) + key;
}

} // namespace

QString LibraryReloader::taskID(qint64 revision, bool downloadedOnly, bool isOnline, const QString& key) {
    return QString::number(revision) + filterAndKey(downloadedOnly, isOnline, key);
}

bool LibraryReloader::downloadedOnly(const AppModel& model) {
    return model.settings().downloadedOnly() || !model.isOnline();
}

LibraryReloader::LibraryReloader(AppModel& model, Loader loader, std::chrono::milliseconds revisionPause,
                                 QObject* parent)
    : QObject(parent), model_(model), loader_(std::move(loader)) {
    pause_.setSingleShot(true);
    pause_.setInterval(revisionPause);
    connect(&pause_, &QTimer::timeout, this, &LibraryReloader::runNow);
    connect(&model_, &AppModel::libraryRevisionChanged, this, &LibraryReloader::follow);
    // Writes still landing: the pending run waits until they stop.
    connect(&model_, &AppModel::storeChanged, this, [this] {
        if (pause_.isActive()) {
            pause_.start();
        }
    });
    connect(&model_, &AppModel::isOnlineChanged, this, &LibraryReloader::follow);
    connect(&model_.settings(), &AppSettings::downloadedOnlyChanged, this, &LibraryReloader::follow);
}

void LibraryReloader::show(const QString& key) {
    key_ = key;
    shown_ = true;
    runNow();
}

void LibraryReloader::hide() {
    shown_ = false;
    pause_.stop();
    // Also lets the next show run under an unchanged id, since the task skips only the id of an
    // uncancelled run.
    task_.cancel();
}

void LibraryReloader::setKey(const QString& key) {
    key_ = key;
    follow();
}

void LibraryReloader::follow() {
    if (!shown_) {
        return;
    }
    const QString followed = currentFilterAndKey();
    // The latest run already carries this id, so a pending pause has nothing left to load.
    if (QString::number(model_.libraryRevision()) + followed == task_.id()) {
        pause_.stop();
        return;
    }
    // After a run as "42-false-artist", revision 43 leaves "-false-artist" equal and waits; a
    // revision 44 during the pause restarts it, and one run loads 44. Going offline gives
    // "-true-artist" and runs at once.
    if (followed == runFilterAndKey_ && pause_.interval() > 0) {
        // The revision alone: a run still to come takes it along.
        pause_.start();
        return;
    }
    runNow();
}

void LibraryReloader::runNow() {
    if (!shown_) {
        return;
    }
    pause_.stop();
    // Stored before the start, because the loader is called inside it and whatever it sets off may
    // come back to follow.
    runFilterAndKey_ = currentFilterAndKey();
    task_.start(QString::number(model_.libraryRevision()) + runFilterAndKey_, loader_);
}

QString LibraryReloader::currentFilterAndKey() const {
    return filterAndKey(model_.settings().downloadedOnly(), model_.isOnline(), key_);
}

} // namespace lyrelle
