#pragma once

#include "Views/Common/ViewModel.hpp"
#include "Views/Tracks/TrackListVM.hpp"
#ifndef Q_MOC_RUN
#include "Library/TrackPage.hpp"
#include "Views/Common/PageLoader.hpp"
#endif

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace lyrelle {

class AppContext;

// The tracks page: every track in the stored order ("trackSort"), downloaded ones only while the
// filter is in effect, reloaded through the library reloader keyed by the stored order; its rows
// are `list`'s, and "Lecture aléatoire" plays them all shuffled. The list is read a page at a time,
// each page after the last row of the one before. The page's state starts again with
// each new page.
//
// Threading: main thread only. Destroying it cancels its running load.
class TracksPageVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lyrelle::TrackListVM* list READ list CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY countChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY countChanged)
    Q_PROPERTY(bool canShuffle READ canShuffle NOTIFY countChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY filteredChanged)
    // The stored order's raw value, as stored (one naming no order checks no row of the menu).
    Q_PROPERTY(QString sortRaw READ sortRaw WRITE setSortRaw NOTIFY sortRawChanged)
    // The "Trier" menu's rows, in order: "text", the label, and "raw", the order's raw value.
    Q_PROPERTY(QVariantList sortOrders READ sortOrders CONSTANT)

public:
    // The longest list one load reads.
    static constexpr std::int64_t trackLimit = 100000;
    // A load reads the list a page at a time, each starting after the last row of the one before:
    // a first short page, that a first load shows at once, then longer ones.
    static constexpr std::int64_t firstPageRows = 200;
    static constexpr std::int64_t pageRows = 2000;

    explicit TracksPageVM(QObject* parent = nullptr);
    ~TracksPageVM() override;

    TrackListVM* list() { return &list_; }
    bool loaded() const { return loaded_; }
    QString subtitle() const;
    bool showsEmptyState() const { return loaded_ && count() == 0; }
    bool canShuffle() const { return count() > 0; }
    QString emptyTitle() const;
    QString sortRaw() const;
    void setSortRaw(const QString& raw);
    static QVariantList sortOrders();

    // "Lecture aléatoire": the whole list, shuffled; hands the shown list itself over.
    Q_INVOKABLE void shuffle();

signals:
    void loadedChanged();
    void countChanged();
    void filteredChanged();
    void sortRawChanged();

private:
    // The first load starts.
    void attach(AppContext& context) override;
    std::size_t count() const { return list_.rows()->tracks().size(); }
    void load(std::uint64_t run, const std::stop_token& stop);
    // Reads the page after `after` (the first when none) for the run's order and filter.
    void readPage(std::uint64_t run, const std::stop_token& stop, TrackSort sort, bool filter,
                  const std::optional<TrackCursor>& after);
    // A first load shows each page as it comes; a reload keeps the shown list until its last page.
    void receive(std::uint64_t run, const std::stop_token& stop, TrackSort sort, bool filter, TrackPage page);
    void apply(std::uint64_t run, std::vector<Track> tracks);

    TrackListVM list_;
    bool loaded_ = false;
    // The newest run, whether it shows its pages as they come, how many rows it has read, and the
    // pages of a reload so far.
    std::uint64_t reading_ = 0;
    bool showsPages_ = false;
    std::size_t received_ = 0;
    std::vector<Track> incoming_;
    PageLoader loader_{[this](const PageLoader::Run& run) { load(run.number, run.stop); },
                       [this](const PageLoader::Run& run) {
                           // A newer run without a session ends the paging of the one before.
                           reading_ = run.number;
                           apply(run.number, {});
                       }};
};

} // namespace lyrelle
