#pragma once

#include "Views/Common/ContextSlot.hpp"
#include "Views/Library/Albums/AlbumShelfVM.hpp"
#ifndef Q_MOC_RUN
#include "Views/Common/PageLoader.hpp"
#endif

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <stop_token>

namespace lyrelle {

class AppContext;

// The albums page: the whole collection in the stored order ("albumSort"), downloaded albums only
// while the filter is in effect, reloaded through the library reloader keyed by the stored order;
// what its cards and their menus do. The page's state starts again with each new page.
//
// Threading: main thread only.
class AlbumsPageVM : public AlbumShelfVM {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY subtitleChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY filteredChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY filteredChanged)
    // The stored order's raw value, as stored (one naming no order checks no row of the menu).
    Q_PROPERTY(QString sortRaw READ sortRaw WRITE setSortRaw NOTIFY sortRawChanged)
    // The "Trier" menu's rows, in order: "text", the label, and "raw", the order's raw value.
    Q_PROPERTY(QVariantList sortOrders READ sortOrders CONSTANT)

public:
    // The longest list one load reads.
    static constexpr std::int64_t albumLimit = 100000;

    explicit AlbumsPageVM(QObject* parent = nullptr);
    ~AlbumsPageVM() override;

    AppContext* context() const { return context_; }
    // Set once, when the page is made: the first load starts.
    void setContext(AppContext* context);
    bool loaded() const { return loaded_; }
    QString subtitle() const;
    bool showsEmptyState() const { return loaded_ && isEmpty(); }
    QString emptyTitle() const;
    QString emptyMessage() const;
    QString sortRaw() const;
    void setSortRaw(const QString& raw);
    static QVariantList sortOrders();

signals:
    void contextChanged();
    void loadedChanged();
    void subtitleChanged();
    void filteredChanged();
    void sortRawChanged();

private:
    void attach(AppContext& context);
    void load(std::uint64_t run, const std::stop_token& stop);
    void apply(std::uint64_t run, std::vector<Album> albums);

    ContextSlot context_;
    bool loaded_ = false;
    PageLoader loader_{[this](const PageLoader::Run& run) { load(run.number, run.stop); },
                       [this](const PageLoader::Run& run) { apply(run.number, {}); }};
};

} // namespace lyrelle
