#pragma once

#include "Views/Common/ViewModel.hpp"
#include "Views/Shell/DetailRootListModel.hpp"
#include "Views/Shell/RouteStackListModel.hpp"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// The main window's state and rules: the detail column's root page and pushed pages, the toolbar's
// search prompt and toggle, the back navigation, file drops and the new-playlist alert. Created
// with the main view and gone with it, so the alert's typed name starts empty with each new view.
//
// Threading: main thread only.
class MainVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lyrelle::DetailRootListModel* detailRoot READ detailRoot CONSTANT)
    Q_PROPERTY(lyrelle::RouteStackListModel* routes READ routes CONSTANT)
    Q_PROPERTY(QString searchPrompt READ searchPrompt NOTIFY filterChanged)
    Q_PROPERTY(bool downloadedOnlyEnabled READ downloadedOnlyEnabled NOTIFY filterChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY canGoBackChanged)
    Q_PROPERTY(
        QString newPlaylistName READ newPlaylistName WRITE setNewPlaylistName NOTIFY newPlaylistNameChanged)
    Q_PROPERTY(bool alertShown READ alertShown NOTIFY alertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertChanged)

public:
    using ViewModel::ViewModel;

    DetailRootListModel* detailRoot() { return &detailRoot_; }
    RouteStackListModel* routes() { return &routes_; }
    QString searchPrompt() const;
    // The downloaded-only toggle works only online; offline it keeps its value.
    bool downloadedOnlyEnabled() const;
    bool canGoBack() const;
    const QString& newPlaylistName() const { return newPlaylistName_; }
    void setNewPlaylistName(const QString& name);
    bool alertShown() const;
    QString alertMessage() const;

    // Opens the dropped local files (also none: the model then does nothing).
    Q_INVOKABLE void drop(const QList<QUrl>& urls);
    // "Créer": creates the playlist with the typed name and the requested tracks, then clears the
    // name once the model is done, if this view still exists.
    Q_INVOKABLE void create();
    // The alert closed, by either button: the request ends.
    Q_INVOKABLE void closeAlert();
    Q_INVOKABLE void goBack();

signals:
    void filterChanged();
    void canGoBackChanged();
    void newPlaylistNameChanged();
    void alertChanged();

private:
    // The VM follows the context's model from then on.
    void attach(AppContext& context) override;
    void followRoot();

    DetailRootListModel detailRoot_;
    RouteStackListModel routes_;
    QString newPlaylistName_;
};

} // namespace lyrelle
