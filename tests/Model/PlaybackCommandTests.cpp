/*
 * Checks which tracks a play request puts in the player's queue, at which index and with which
 * shuffle flag, online and offline. Most tests open the account with openQuiet, act on the model,
 * then read the queue and the toasts back. A choice that needs the disk arrives later through the
 * event loop, so such tests wait for a visible result before they check. The later tests follow
 * the model's other effects: stored plays and the sync that posts them, the saved queue snapshot,
 * and the audio output in use.
 */
#include "Audio/PlaybackController.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/SessionFixture.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/StorageManager.hpp"

#include <QSignalSpy>
#include <fstream>
#include <set>

namespace lyrelle {
namespace {

// The model's own player over the opened account's catalogue ("t0"… "t6").
class PlaybackCommandTest : public test::SessionFixture {
protected:
    // The account opens and its first sync ends; the player then resolves nothing, so no stream runs
    // while the test reads the queue.
    void openQuiet() {
        // The session comes first: it builds the model whose player the resolver then serves.
        openSynced();
        resolver.serve(model->playback());
    }

    test::ManualResolver resolver;

    std::vector<Track> tracks(const std::vector<std::string>& ids) const {
        std::vector<Track> found;
        for (const std::string& id : ids) {
            // The lookup is dereferenced as it is, so a test may ask only for ids that the opened
            // store holds.
            found.push_back(*model->session()->store().track(id));
        }
        return found;
    }

    // A complete stream-cache copy makes the track playable offline.
    void cache(const std::string& id) const {
        // For "t1" the pair is t1.asset-t1.audio and an empty t1.asset-t1.done; both are needed to
        // stand for a complete copy.
        const auto base = model->session()->storage().streamCacheDirectory() / (id + ".asset-" + id);
        std::ofstream(base.string() + ".audio") << "audio";
        std::ofstream(base.string() + ".done");
    }

    void goOffline() {
        model->connectivity().setForcedOffline(true);
        waitUntil([&] { return !model->isOnline() && !model->syncing(); }, "offline");
    }

    std::vector<std::string> queueIDs() const {
        std::vector<std::string> ids;
        for (const QueueItem& item : model->playback().queue().items()) {
            ids.push_back(item.track.id);
        }
        return ids;
    }

    QList<QString> toastTexts() const {
        QList<QString> texts;
        for (const Toast& toast : model->toasts()) {
            texts.append(toast.text);
        }
        return texts;
    }
};

// The rows share one model, in which t1 and t3 alone have a cached copy. Before each row the queue
// is reset to t6, which no row gives, so a changed queue proves that the row's command played
// something.
TEST_F(PlaybackCommandTest, PlayKeepsWhatPlaysOfflineAndStartsAtTheChosenPosition) {
    openQuiet();
    cache("t1");
    cache("t3");
    const QString nothing = QStringLiteral("Aucun de ces titres n’est disponible hors ligne.");
    struct Row {
        const char* name;
        bool downloadedOnly;
        bool offline;
        std::vector<std::string> given;
        std::int64_t start;
        std::vector<std::string> queued; // empty: the toast, and the queue left as it was
        std::int64_t index;
    };
    // The index counts places among the kept tracks. Given t0 to t4 from 3, t1 and t3 stay and the
    // chosen t3 is now at 1; from 2, the chosen t2 is dropped and play starts at 0. With t1, t0,
    // t1 from 2, the result is 1 and not 0, so the place is followed rather than the id.
    const Row rows[] = {
        {"online plays all", false, false, {"t0", "t1", "t2"}, 1, {"t0", "t1", "t2"}, 1},
        {"online, a track listed twice started at its second place",
         false,
         false,
         {"t0", "t1", "t2", "t3", "t0"},
         4,
         {"t0", "t1", "t2", "t3", "t0"},
         4},
        {"a negative start", false, false, {"t0", "t1"}, -1, {"t0", "t1"}, 0},
        {"a start past the end", false, false, {"t0", "t1"}, 2, {"t0", "t1"}, 0},
        {"an empty list", false, false, {}, 0, {}, 0},
        {"downloaded only, one of three", true, false, {"t0", "t2", "t3"}, 0, {"t3"}, 0},
        {"downloaded only, none", true, false, {"t0", "t2"}, 0, {}, 0},
        {"offline, started on a kept track", false, true, {"t0", "t1", "t2", "t3", "t4"}, 3, {"t1", "t3"}, 1},
        {"offline, started on a missing track",
         false,
         true,
         {"t0", "t1", "t2", "t3", "t4"},
         2,
         {"t1", "t3"},
         0},
        {"offline, a track listed twice", false, true, {"t1", "t0", "t1"}, 2, {"t1", "t1"}, 1},
    };
    for (const Row& row : rows) {
        // Nothing in the loop goes back online, so the offline rows must stay at the end of the
        // table.
        if (row.offline) {
            goOffline();
        }
        model->settings().setDownloadedOnly(row.downloadedOnly);
        // Played on the player itself, past the model's filter, so t6 is queued although it has no
        // cached copy.
        model->playback().play(tracks({"t6"}), 0, false);
        // Toasts last an hour here; one left by the previous row would end the wait below too
        // soon.
        model->setToasts({});

        model->play(tracks(row.given), row.start, false);
        // Online, at once; otherwise once the disk has been looked at.
        waitUntil([&] { return !model->toasts().isEmpty() || queueIDs() != std::vector<std::string>{"t6"}; },
                  row.name);
        // An empty list given online ends in the same toast as a filter that keeps nothing.
        if (row.queued.empty()) {
            EXPECT_EQ(toastTexts(), QList<QString>{nothing}) << row.name;
            EXPECT_EQ(queueIDs(), std::vector<std::string>{"t6"}) << row.name;
        } else {
            EXPECT_TRUE(model->toasts().isEmpty()) << row.name;
            EXPECT_EQ(queueIDs(), row.queued) << row.name;
            EXPECT_EQ(model->playback().queue().index(), row.index) << row.name;
        }
    }
}

// Two requests overlap: the first must wait for the disk, the second has no filter and is applied
// at once. The late answer to the first must not replace t2 with t1.
TEST_F(PlaybackCommandTest, TheOfflineCheckLeavesTheMainThreadAndALaterPlayWins) {
    openQuiet();
    cache("t1");
    model->settings().setDownloadedOnly(true);
    model->play(tracks({"t0", "t1"}), 0, false);
    // No event has been processed since the request, so an answer from another thread cannot have
    // arrived; a check made inline would already have queued t1.
    EXPECT_TRUE(queueIDs().empty()) << "nothing looked at the disk on the main thread";
    model->settings().setDownloadedOnly(false);
    model->play(tracks({"t2"}), 0, false);
    EXPECT_EQ(queueIDs(), std::vector<std::string>{"t2"});

    // The commands run in order: once a playlist is created, the check's result has come back.
    bool created = false;
    model->createPlaylist(QStringLiteral("Barrière"), {}, [&](auto) { created = true; });
    waitUntil([&] { return created; }, "the commands ran");
    EXPECT_EQ(queueIDs(), std::vector<std::string>{"t2"}) << "the superseded check plays nothing";

    // The first request again, this time with nothing after it. That t1 now plays shows that the
    // earlier answer was dropped for being superseded, not because the check found nothing.
    model->settings().setDownloadedOnly(true);
    model->play(tracks({"t0", "t1"}), 0, false);
    waitUntil([&] { return queueIDs() == std::vector<std::string>{"t1"}; }, "the check's choice plays");
}

// The shuffle argument has three states: true and false set the queue's flag, none leaves it. The
// current track is checked only after shuffle is off, when the start position decides it: 2 gives
// t2 and 3 gives t3.
TEST_F(PlaybackCommandTest, ShuffleTrueStartsAtRandomAndNoneKeepsTheQueuesFlag) {
    openQuiet();
    const std::vector<Track> given = tracks({"t0", "t1", "t2", "t3", "t4", "t5", "t6"});
    model->play(given, 6, true);
    EXPECT_TRUE(model->playback().queue().shuffle());
    model->play(given, 2, std::nullopt);
    EXPECT_TRUE(model->playback().queue().shuffle()) << "none keeps a shuffled queue shuffled";
    model->play(given, 2, false);
    EXPECT_FALSE(model->playback().queue().shuffle());
    EXPECT_EQ(model->playback().currentTrack()->id, "t2");
    model->play(given, 3, std::nullopt);
    EXPECT_FALSE(model->playback().queue().shuffle());
    EXPECT_EQ(model->playback().currentTrack()->id, "t3");
}

TEST_F(PlaybackCommandTest, APlaylistPlaysItsEntriesInOrderWithRepeats) {
    // Put on the server before the session opens, so that the first sync brings it into the store.
    routes.putPlaylist("pl1", "Soirée", {"t2", "t0", "t2"});
    openQuiet();
    model->playPlaylist("pl1", false);
    waitUntil([&] { return queueIDs().size() == 3; }, "the playlist plays");
    EXPECT_EQ(queueIDs(), (std::vector<std::string>{"t2", "t0", "t2"}));
    EXPECT_EQ(model->playback().queue().index(), 0);

    // Offline, the filter of play applies.
    cache("t2");
    goOffline();
    model->playback().stop();
    model->playPlaylist("pl1", false);
    // Of t2, t0, t2 only t0 lacks a copy, so both places of t2 remain.
    waitUntil([&] { return queueIDs().size() == 2; }, "the playlist plays offline");
    EXPECT_EQ(queueIDs(), (std::vector<std::string>{"t2", "t2"}));
}

// Four plays go in and three are stored: the one of a file opened from outside the library is left
// out. A play from the cache is stored as "local", hence two of those and one "stream".
TEST_F(PlaybackCommandTest, PlaysAreStoredWithTheirSourceAndOneSyncSendsThem) {
    openSynced();
    LibraryStore& store = model->session()->store();
    const Track track = tracks({"t0"}).front();
    Track opened = track;
    opened.id = "file:/tmp/a.flac";
    opened.externalFileURL = "/tmp/a.flac";

    // Posts made while the session opened are counted first, so that the end of the test can ask
    // for exactly one more.
    const std::size_t historyPosts = [&] {
        std::size_t posts = 0;
        for (const auto& request : server.requestsTo(std::string(test::SyncRoutes::historyPath))) {
            posts += request.method == "POST" ? 1 : 0;
        }
        return posts;
    }();
    // Held so that no play is marked as sent while the test reads the unsynced ones.
    routes.hold(test::SyncRoutes::historyPath);
    model->storePlayRecord(opened, 40'000, true, SourceKind::file);
    model->storePlayRecord(track, 40'000, false, SourceKind::local);
    model->storePlayRecord(track, 41'000, true, SourceKind::stream);
    model->storePlayRecord(track, 42'000, true, SourceKind::cache);
    waitUntil([&] { return store.playCount() == 3; }, "the plays are stored");

    std::multiset<std::string> sources;
    for (const PlayRecord& play : store.unsyncedPlays(10)) {
        EXPECT_EQ(play.trackID, "t0");
        // Equal to its own lower-case form, so the id holds no upper-case letter.
        EXPECT_EQ(play.id, QString::fromStdString(play.id).toLower().toStdString());
        sources.insert(play.source);
    }
    EXPECT_EQ(sources, (std::multiset<std::string>{"local", "local", "stream"}));

    // The three requests within the debounce make one pass, which sends all three.
    waitUntil([&] { return routes.waitUntilHeld(1, std::chrono::milliseconds(1)); }, "the pass sends");
    routes.release();
    waitUntil([&] { return store.unsyncedPlays(10).empty() && !model->syncing(); }, "the plays are sent");
    std::size_t posts = 0;
    for (const auto& request : server.requestsTo(std::string(test::SyncRoutes::historyPath))) {
        posts += request.method == "POST" ? 1 : 0;
    }
    EXPECT_EQ(posts, historyPosts + 1);
}

TEST_F(PlaybackCommandTest, TheSnapshotIsWrittenToTheSessionOnlyWhenItChanged) {
    openQuiet();
    LibraryStore& store = model->session()->store();
    const auto saved = [&] { return store.value(PlaybackSnapshot::storeKey); };
    model->play(tracks({"t0", "t1"}), 1, false);
    // Paused, the position changes only when the test seeks.
    model->playback().pause();
    model->tick();
    waitUntil([&] { return saved() == model->playback().snapshot().text(); }, "the new queue is saved");

    // Unchanged, paused or moved by less than 5 s: nothing is written over the marker.
    store.setValue(PlaybackSnapshot::storeKey, "marker");
    model->tick();
    model->playback().seek(4);
    model->tick();
    // From 0 to 4 is under the 5 s step. The model's own record is read because it can be checked
    // at once, whereas the store would need a wait for a write that must not come.
    EXPECT_EQ(model->lastSavedSnapshot()->position, 0) << "nothing was handed to the store";
    // Ten seconds from the saved 0 is past the step, so the next tick writes.
    model->playback().seek(10);
    model->tick();
    waitUntil([&] { return saved() != "marker"; }, "the seek is saved");
    EXPECT_EQ(PlaybackSnapshot::fromText(*saved()).position, 10);
}

TEST_F(PlaybackCommandTest, TheSystemOutputFollowsTheDefaultAndAnUnlistedChoiceFallsBackOnce) {
    build();
    start();
    const QString gone = QStringLiteral("Sortie audio déconnectée : retour à la sortie du système.");
    // The events are processed before returning, so that the checks after a report see its
    // effects.
    const auto report = [&] {
        outputs->reportChange();
        QCoreApplication::processEvents();
    };

    // A new default device chosen in the system's settings is followed without a word.
    outputs->devices[0].isDefault = false;
    outputs->devices[1].isDefault = true;
    report();
    EXPECT_EQ(outputs->switches.back(), 32u);
    EXPECT_EQ(model->currentOutputDevice()->uid, "usb-dac");
    EXPECT_TRUE(model->toasts().isEmpty());

    // An unlisted choice plays on the default, keeps the choice, and names no device.
    model->selectOutput(QStringLiteral("hdmi"));
    EXPECT_EQ(outputs->switches.back(), 32u);
    EXPECT_EQ(model->settings().outputDeviceUID(), QStringLiteral("hdmi"));
    EXPECT_FALSE(model->currentOutputDevice().has_value());
    // The first report finds "hdmi" still unlisted, clears the choice and shows the toast. The
    // second finds no choice left to clear, so the list still holds one toast.
    report();
    EXPECT_TRUE(model->settings().outputDeviceUID().isEmpty());
    report();
    EXPECT_EQ(toastTexts(), QList<QString>{gone}) << "told once";

    // A listed choice, which the engine refuses: an error toast, the choice kept.
    model->setToasts({});
    outputs->accepts = false;
    model->selectOutput(QStringLiteral("speakers"));
    // The switch is recorded although it was refused: the model did ask for the chosen device
    // before it showed the error.
    EXPECT_EQ(outputs->switches.back(), 31u);
    EXPECT_EQ(toastTexts(),
              QList<QString>{QStringLiteral("Cette sortie audio n’a pas pu être sélectionnée.")});
    EXPECT_TRUE(model->toasts().front().isError);
    EXPECT_EQ(model->currentOutputDevice()->uid, "speakers");
}

} // namespace
} // namespace lyrelle
