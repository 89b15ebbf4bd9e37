#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace lyrelle {

class AlbumEditService;
class AppActions;
class AppModel;
class AppSettings;
class AppWindows;
class ArtworkFiles;
class ImportService;
class NewPlaylistRequest;
class ViewSettings;

// What every view of one QML engine reads: the application model and its settings, the views' own
// stored settings, the operations the views start, the new-playlist request, the window manager and
// the services whose work outlives a view. It builds none of them but the views' settings: the
// application (main.cpp, ViewAssembly) hands them over. QML reaches it as the singleton `AppContext`;
// each engine gets the context installed on it (ViewAssembly::install), so tests run engines over
// their own.
//
// Threading: main thread only. The context outlives the engines it is installed on, and what it is
// handed outlives it.
class AppContext : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Model/AppModel.hpp")
    Q_MOC_INCLUDE("Model/AppSettings.hpp")
    Q_MOC_INCLUDE("Views/Common/AppActions.hpp")
    Q_MOC_INCLUDE("Views/Common/AppWindows.hpp")
    Q_MOC_INCLUDE("Views/Common/NewPlaylistRequest.hpp")
    Q_MOC_INCLUDE("Views/Common/ViewSettings.hpp")
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(lyrelle::AppModel* app READ app CONSTANT)
    Q_PROPERTY(lyrelle::AppSettings* settings READ settings CONSTANT)
    Q_PROPERTY(lyrelle::AppActions* actions READ actions CONSTANT)
    Q_PROPERTY(lyrelle::NewPlaylistRequest* request READ request CONSTANT)
    Q_PROPERTY(lyrelle::AppWindows* windows READ windows CONSTANT)
    Q_PROPERTY(lyrelle::ViewSettings* viewSettings READ viewSettings CONSTANT)
    // Off in view tests, so that what a test checks does not wait for an animation.
    Q_PROPERTY(bool animationsEnabled READ animationsEnabled WRITE setAnimationsEnabled NOTIFY
                   animationsEnabledChanged)

public:
    AppContext(AppModel& app, AppActions& actions, NewPlaylistRequest& request, AppWindows* windows,
               ImportService& imports, AlbumEditService& albumEdits);
    ~AppContext() override;

    // Makes this context the `AppContext` of `engine`; ViewAssembly::install does it with the rest.
    void attach(QQmlEngine& engine);
    // The context installed on `engine`.
    static AppContext* create(QQmlEngine* engine, QJSEngine*);

    AppModel* app() const { return &app_; }
    AppSettings* settings() const;
    AppActions* actions() const { return &actions_; }
    NewPlaylistRequest* request() const { return &request_; }
    AppWindows* windows() const { return windows_; }
    ViewSettings* viewSettings() const { return viewSettings_.get(); }
    // Where the import panes' uploads run; they go on after a pane is gone.
    ImportService* imports() const { return &imports_; }
    // Where the album editors' saves and deletions run; they go on after an editor is closed.
    AlbumEditService* albumEdits() const { return &albumEdits_; }
    bool animationsEnabled() const { return animationsEnabled_; }
    void setAnimationsEnabled(bool enabled);
    // The artwork files the artwork views load from, null for none: the open session's once the
    // assembly set its source (ViewAssembly::install). Tests put a fake fetch in place.
    using ArtworkFilesSource = std::function<std::shared_ptr<ArtworkFiles>()>;
    std::shared_ptr<ArtworkFiles> artworkFiles() const { return artworkFiles_ ? artworkFiles_() : nullptr; }
    void setArtworkFiles(ArtworkFilesSource source) { artworkFiles_ = std::move(source); }

signals:
    void animationsEnabledChanged();

private:
    AppModel& app_;
    AppActions& actions_;
    NewPlaylistRequest& request_;
    AppWindows* windows_;
    std::unique_ptr<ViewSettings> viewSettings_;
    ImportService& imports_;
    AlbumEditService& albumEdits_;
    bool animationsEnabled_ = true;
    ArtworkFilesSource artworkFiles_;
};

} // namespace lyrelle
