#pragma once

#include "Model/KeyedTask.hpp"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

namespace lyrelle {

class AppModel;

// The one reload mechanism of the library pages. A page's view model owns one: it runs the page's
// loader when the page shows, and again whenever the task id changes. The id is the library
// revision, the filter flag and the page's own key ("42-false-artist", "7-true-"), so a store
// change, the "downloaded only" toggle, the server going out of reach or back, and a new key each
// start a new run, while a change that leaves the id as it was (the server's reachability while the
// toggle is on) starts none. A new run cancels the one before it; the older run's store reads that
// have not started yet never reach the store (StoreBridge), and what they already read may still be
// applied (AppliedRuns decides, per field).
//
// A change of the revision alone waits until neither the revision nor the store has changed for
// `revisionPause`: a sync writes one page after another, the model moves the revision after each
// burst of them, and a page whose load reads the whole collection would otherwise read it between
// two writes, holding the store that the sync is waiting for. The first run, a new key and a new
// filter run at once.
//
// Threading: main thread only. Destroying it cancels the running run; its loader is not called
// again.
class LibraryReloader final : public QObject {
public:
    using Run = KeyedTask::Run;
    // Reads the store for the page and writes the page's state; `run` says which run it is and
    // whether it has been superseded.
    using Loader = std::function<void(const Run& run)>;

    // The task id: the revision in decimal, "-", "true" when the toggle is on, else "false" online
    // and "true" offline, "-", the key.
    static QString taskID(qint64 revision, bool downloadedOnly, bool isOnline, const QString& key);
    // Whether a load asks for downloaded music only: the toggle is on or the server is out of reach.
    static bool downloadedOnly(const AppModel& model);

    // Longer than the model's pause between two store-change passes, so that a sync's writes in a
    // row reload a page once, when they end.
    static constexpr std::chrono::milliseconds defaultRevisionPause{300};

    // A zero `revisionPause` reruns at each revision.
    LibraryReloader(AppModel& model, Loader loader,
                    std::chrono::milliseconds revisionPause = defaultRevisionPause,
                    QObject* parent = nullptr);

    // The page shows with `key`: the first run starts, and the reloader follows the model from then
    // on. Showing again (after hide) runs the loader again.
    void show(const QString& key);
    // The page went away: the running run is cancelled and nothing more runs until it shows again.
    void hide();
    // The page's own key changed; while shown, a different id starts a run.
    void setKey(const QString& key);

    // The id of the latest run; empty before the first.
    const QString& id() const { return task_.id(); }
    std::uint64_t runCount() const { return task_.runCount(); }
    // A newer revision waits for the pause before it runs.
    bool revisionPending() const { return pause_.isActive(); }

private:
    void follow();
    void runNow();
    // The id's part after the revision, as the model and the key are now.
    QString currentFilterAndKey() const;

    AppModel& model_;
    const Loader loader_;
    QString key_;
    bool shown_ = false;
    // The filter and key of the latest run.
    QString runFilterAndKey_;
    QTimer pause_;
    KeyedTask task_;
};

} // namespace lyrelle
