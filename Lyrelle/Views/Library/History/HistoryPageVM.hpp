#pragma once

#include "Views/Library/History/HistoryListModel.hpp"
#include "Views/Tracks/TrackListVM.hpp"
#ifndef Q_MOC_RUN
#include "Model/AppliedRuns.hpp"
#endif

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <stop_token>

namespace lyrelle {

class AppContext;
class LibraryReloader;
class StoreBridge;

// The listening history page: the newest plays with their tracks (`rows`, over `list`'s rows),
// whatever the downloaded-only filter, under a heading per day of the system's time zone, written
// in French. A row plays the whole list, repeats included, from itself. Without a session the list
// is empty. The page's state starts again with each new page.
//
// Threading: main thread only. Destroying it cancels its running load.
class HistoryPageVM : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(lyrelle::TrackListVM* list READ list CONSTANT)
    Q_PROPERTY(lyrelle::HistoryListModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY countChanged)

public:
    // The most plays one load reads; plays of tracks the store no longer knows are among them.
    static constexpr std::int64_t playLimit = 300;

    explicit HistoryPageVM(QObject* parent = nullptr);
    ~HistoryPageVM() override;

    AppContext* context() const { return context_; }
    // Set once, when the page is made: the first load starts.
    void setContext(AppContext* context);
    TrackListVM* list() { return &list_; }
    HistoryListModel* rows() { return &rows_; }
    bool loaded() const { return loaded_; }
    bool showsEmptyState() const { return loaded_ && list_.rows()->tracks().empty(); }

signals:
    void contextChanged();
    void loadedChanged();
    void countChanged();

private:
    void load(std::uint64_t run, const std::stop_token& stop);
    void apply(std::uint64_t run, std::vector<std::pair<PlayRecord, Track>> items);

    QPointer<AppContext> context_;
    TrackListVM list_;
    HistoryListModel rows_{*list_.rows()};
    bool loaded_ = false;
    AppliedRuns applied_;
    std::unique_ptr<StoreBridge> bridge_;
    std::unique_ptr<LibraryReloader> reloader_;
};

} // namespace lyrelle
