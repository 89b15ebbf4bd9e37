#pragma once

#include "Views/Library/Artists/ArtistListModel.hpp"
#ifndef Q_MOC_RUN
#include "Model/AppliedRuns.hpp"
#endif

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <stop_token>

namespace lyrelle {

class AppContext;
class LibraryReloader;
class StoreBridge;

// The artists page: every artist of the library by name, only those with downloaded music while
// the filter is in effect, reloaded through the library reloader; a cell's click opens the artist.
// The page's state starts again with each new page.
//
// Threading: main thread only.
class ArtistsPageVM : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(lyrelle::ArtistListModel* artists READ artists CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY subtitleChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY filteredChanged)

public:
    explicit ArtistsPageVM(QObject* parent = nullptr);
    ~ArtistsPageVM() override;

    AppContext* context() const { return context_; }
    // Set once, when the page is made: the first load starts.
    void setContext(AppContext* context);
    ArtistListModel* artists() { return &artists_; }
    bool loaded() const { return loaded_; }
    QString subtitle() const;
    bool showsEmptyState() const { return loaded_ && artists_.artists().empty(); }
    QString emptyTitle() const;

    // The cell's click: the artist's page.
    Q_INVOKABLE void open(int row);

signals:
    void contextChanged();
    void loadedChanged();
    void subtitleChanged();
    void filteredChanged();

private:
    void load(std::uint64_t run, const std::stop_token& stop);
    void apply(std::uint64_t run, std::vector<Artist> artists);

    QPointer<AppContext> context_;
    ArtistListModel artists_;
    bool loaded_ = false;
    AppliedRuns applied_;
    std::unique_ptr<StoreBridge> bridge_;
    std::unique_ptr<LibraryReloader> reloader_;
};

} // namespace lyrelle
