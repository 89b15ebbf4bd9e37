#pragma once

#include "Views/Common/ViewModel.hpp"
#include "Views/Library/History/HistoryListModel.hpp"
#include "Views/Tracks/TrackListVM.hpp"
#ifndef Q_MOC_RUN
#include "Views/Common/PageLoader.hpp"
#endif

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <stop_token>

namespace lyrelle {

class AppContext;

// The listening history page: the newest plays with their tracks (`rows`, over `list`'s rows),
// whatever the downloaded-only filter, under a heading per day of the system's time zone, written
// in French. A row plays the whole list, repeats included, from itself. Without a session the list
// is empty. The page's state starts again with each new page.
//
// Threading: main thread only. Destroying it cancels its running load.
class HistoryPageVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lyrelle::TrackListVM* list READ list CONSTANT)
    Q_PROPERTY(lyrelle::HistoryListModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY countChanged)

public:
    // The most plays one load reads; plays of tracks the store no longer knows are among them.
    static constexpr std::int64_t playLimit = 300;

    explicit HistoryPageVM(QObject* parent = nullptr);
    ~HistoryPageVM() override;

    TrackListVM* list() { return &list_; }
    HistoryListModel* rows() { return &rows_; }
    bool loaded() const { return loaded_; }
    bool showsEmptyState() const { return loaded_ && list_.rows()->tracks().empty(); }

signals:
    void loadedChanged();
    void countChanged();

private:
    // The first load starts.
    void attach(AppContext& context) override;
    void load(std::uint64_t run, const std::stop_token& stop);
    void apply(std::uint64_t run, std::vector<std::pair<PlayRecord, Track>> items);

    TrackListVM list_;
    HistoryListModel rows_{*list_.rows()};
    bool loaded_ = false;
    PageLoader loader_{[this](const PageLoader::Run& run) { load(run.number, run.stop); },
                       [this](const PageLoader::Run& run) { apply(run.number, {}); }};
};

} // namespace lyrelle
