#pragma once

#include "Views/TrackListVM.hpp"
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

// The tracks page: every track in the stored order ("trackSort"), downloaded ones only while the
// filter is in effect, reloaded through the library reloader keyed by the stored order; its rows
// are `list`'s, and "Lecture aléatoire" plays them all shuffled. The page's state starts again with
// each new page.
//
// Threading: main thread only. Destroying it cancels its running load.
class TracksPageVM : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(lyrelle::TrackListVM* list READ list CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY countChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY countChanged)
    Q_PROPERTY(bool canShuffle READ canShuffle NOTIFY countChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY filteredChanged)
    // The stored order's raw value, as stored (one naming no order checks no row of the menu).
    Q_PROPERTY(QString sortRaw READ sortRaw WRITE setSortRaw NOTIFY sortRawChanged)

public:
    // The longest list one load reads.
    static constexpr std::int64_t trackLimit = 100000;

    explicit TracksPageVM(QObject* parent = nullptr);
    ~TracksPageVM() override;

    AppContext* context() const { return context_; }
    // Set once, when the page is made: the first load starts.
    void setContext(AppContext* context);
    TrackListVM* list() { return &list_; }
    bool loaded() const { return loaded_; }
    QString subtitle() const;
    bool showsEmptyState() const { return loaded_ && count() == 0; }
    bool canShuffle() const { return count() > 0; }
    QString emptyTitle() const;
    QString sortRaw() const;
    void setSortRaw(const QString& raw);

    // "Lecture aléatoire": the whole list, shuffled; hands the shown list itself over.
    Q_INVOKABLE void shuffle();

signals:
    void contextChanged();
    void loadedChanged();
    void countChanged();
    void filteredChanged();
    void sortRawChanged();

private:
    std::size_t count() const { return list_.rows()->tracks().size(); }
    void load(std::uint64_t run, const std::stop_token& stop);
    void apply(std::uint64_t run, std::vector<Track> tracks);

    QPointer<AppContext> context_;
    TrackListVM list_;
    bool loaded_ = false;
    AppliedRuns applied_;
    std::unique_ptr<StoreBridge> bridge_;
    std::unique_ptr<LibraryReloader> reloader_;
};

} // namespace lyrelle
