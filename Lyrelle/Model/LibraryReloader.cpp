#include "Model/LibraryReloader.hpp"

#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"

namespace lyrelle {

QString LibraryReloader::taskID(qint64 revision, bool downloadedOnly, bool isOnline, const QString& key) {
    const bool filter = downloadedOnly || !isOnline;
    return QString::number(revision) + (filter ? QStringLiteral("-true-") : QStringLiteral("-false-")) + key;
}

bool LibraryReloader::downloadedOnly(const AppModel& model) {
    return model.settings().downloadedOnly() || !model.isOnline();
}

LibraryReloader::LibraryReloader(AppModel& model, Loader loader, QObject* parent)
    : QObject(parent), model_(model), loader_(std::move(loader)) {
    connect(&model_, &AppModel::libraryRevisionChanged, this, &LibraryReloader::follow);
    connect(&model_, &AppModel::isOnlineChanged, this, &LibraryReloader::follow);
    connect(&model_.settings(), &AppSettings::downloadedOnlyChanged, this, &LibraryReloader::follow);
}

void LibraryReloader::show(const QString& key) {
    key_ = key;
    shown_ = true;
    follow();
}

void LibraryReloader::hide() {
    shown_ = false;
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
    task_.start(taskID(model_.libraryRevision(), model_.settings().downloadedOnly(), model_.isOnline(), key_),
                loader_);
}

} // namespace lyrelle
