#pragma once

#include "Views/Common/ViewModel.hpp"
#include "Views/Library/Artists/ArtistListModel.hpp"
#ifndef Q_MOC_RUN
#include "Views/Common/PageLoader.hpp"
#endif

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <stop_token>

namespace lyrelle {

class AppContext;

// The artists page: every artist of the library by name, only those with downloaded music while
// the filter is in effect, reloaded through the library reloader; a cell's click opens the artist.
// The page's state starts again with each new page.
//
// Threading: main thread only.
class ArtistsPageVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lyrelle::ArtistListModel* artists READ artists CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY subtitleChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY filteredChanged)

public:
    explicit ArtistsPageVM(QObject* parent = nullptr);
    ~ArtistsPageVM() override;

    ArtistListModel* artists() { return &artists_; }
    bool loaded() const { return loaded_; }
    QString subtitle() const;
    bool showsEmptyState() const { return loaded_ && artists_.artists().empty(); }
    QString emptyTitle() const;

    // The cell's click: the artist's page.
    Q_INVOKABLE void open(int row);

signals:
    void loadedChanged();
    void subtitleChanged();
    void filteredChanged();

private:
    // The first load starts.
    void attach(AppContext& context) override;
    void load(std::uint64_t run, const std::stop_token& stop);
    void apply(std::uint64_t run, std::vector<Artist> artists);

    ArtistListModel artists_;
    bool loaded_ = false;
    PageLoader loader_{[this](const PageLoader::Run& run) { load(run.number, run.stop); },
                       [this](const PageLoader::Run& run) { apply(run.number, {}); }};
};

} // namespace lyrelle
