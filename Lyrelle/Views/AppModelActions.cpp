#include "Views/AppModelActions.hpp"

#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Server/Connectivity.hpp"

namespace lyrelle {

AppModelActions::AppModelActions(AppModel& model, QObject* parent) : AppActions(parent), model_(model) {}

void AppModelActions::openFiles(const QList<QUrl>& urls) {
    model_.openFiles(urls);
}

void AppModelActions::createPlaylist(const QString& name, const QStringList& trackIDs,
                                     std::function<void()> done) {
    std::vector<std::string> ids;
    ids.reserve(trackIDs.size());
    for (const QString& id : trackIDs) {
        ids.push_back(id.toStdString());
    }
    model_.createPlaylist(name, ids, [done = std::move(done)](const std::optional<std::string>&) {
        if (done) {
            done();
        }
    });
}

void AppModelActions::signInWithPasskey() {
    model_.signInWithPasskey();
}

void AppModelActions::storeForcedOffline(bool on) {
    model_.settings().setForcedOffline(on);
}

void AppModelActions::setConnectivityForcedOffline(bool on) {
    model_.connectivity().setForcedOffline(on);
}

void AppModelActions::refreshAccount() {
    model_.refreshAccount();
}

void AppModelActions::goBack() {
    model_.goBack();
}

} // namespace lyrelle
