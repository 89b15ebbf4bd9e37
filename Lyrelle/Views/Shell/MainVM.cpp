/*
 * Connects the main window to the application's model: it feeds the root page and the pushed
 * routes to their list models, and turns user actions into calls on the context's objects.
 * `attach` subscribes to the model's signals and then loads the present state. The getters for
 * display read the context afresh and accept its absence; the actions require it.
 */
#include "Views/Shell/MainVM.hpp"

#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/NewPlaylistRequest.hpp"

namespace lyrelle {

void MainVM::attach(AppContext& context) {
    AppModel& app = *context.app();
    connect(&app, &AppModel::searchTextChanged, this, &MainVM::followRoot);
    connect(&app, &AppModel::selectionChanged, this, &MainVM::followRoot);
    connect(&app, &AppModel::pathChanged, this, [this, &app] {
        // The routes are updated before the signal, so that a listener to canGoBackChanged finds
        // the list already current.
        routes_.setRoutes(app.path());
        emit canGoBackChanged();
    });
    connect(&app, &AppModel::isOnlineChanged, this, &MainVM::filterChanged);
    connect(context.settings(), &AppSettings::downloadedOnlyChanged, this, &MainVM::filterChanged);
    connect(context.request(), &NewPlaylistRequest::tracksChanged, this, &MainVM::alertChanged);
    // The signals report later changes only, so the initial root and routes are loaded by hand.
    followRoot();
    routes_.setRoutes(app.path());
}

void MainVM::followRoot() {
    const AppModel& app = *context_->app();
    // Safe to call on each signal: an unchanged key leaves the page in place.
    detailRoot_.setRoot(MainRules::detailRoot(app.searchText(), app.selection()));
}

QString MainVM::searchPrompt() const {
    if (!context_) {
        return {};
    }
    return MainRules::searchPrompt(
        MainRules::filterFlag(context_->settings()->downloadedOnly(), context_->app()->isOnline()));
}

bool MainVM::downloadedOnlyEnabled() const {
    return context_ && context_->app()->isOnline();
}

bool MainVM::canGoBack() const {
    return context_ && !context_->app()->path().isEmpty();
}

void MainVM::setNewPlaylistName(const QString& name) {
    if (name == newPlaylistName_) {
        return;
    }
    newPlaylistName_ = name;
    emit newPlaylistNameChanged();
}

bool MainVM::alertShown() const {
    return context_ && context_->request()->pending();
}

QString MainVM::alertMessage() const {
    return MainRules::newPlaylistMessage(context_ ? context_->request()->count() : 0);
}

void MainVM::drop(const QList<QUrl>& urls) {
    context_->actions()->openFiles(MainRules::localFiles(urls));
}

void MainVM::create() {
    // Stays empty when no tracks are pending, which creates an empty playlist.
    QStringList ids;
    if (const auto& tracks = context_->request()->tracks()) {
        for (const Track& track : *tracks) {
            ids.append(QString::fromStdString(track.id));
        }
    }
    context_->actions()->createPlaylist(newPlaylistName_, ids,
                                        [self = QPointer<MainVM>(this)](const std::optional<QString>&) {
                                            // The callback may run after this object is gone,
                                            // hence the guarded pointer. The name is cleared
                                            // whatever the callback's argument holds.
                                            if (self) {
                                                self->setNewPlaylistName({});
                                            }
                                        });
}

void MainVM::closeAlert() {
    context_->request()->setTracks(std::nullopt);
}

void MainVM::goBack() {
    context_->actions()->goBack();
}

} // namespace lyrelle
