/*
 * Gives the model's library commands against an open account and reads the outcome from the store,
 * the toasts and the files on disk. The commands return before their work is done and run one at a
 * time, so a test calls settle() before it reads what they wrote. Most tests go offline after the
 * first sync, which keeps sync passes and transfers from changing the rows under test. Signed out,
 * the same commands must still answer their callbacks, without any toast.
 */
#include "Library/LibraryStore.hpp"
#include "Model/SessionFixture.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/DownloadManager.hpp"
#include "Storage/StorageManager.hpp"

#include <QSignalSpy>
#include <fstream>

namespace lyrelle {
namespace {

// The favourite, playlist, download, pin and move commands over the opened account's catalogue:
// albums "al0" ("t0"…"t2"), "al1" ("t3", "t4"), "al2" ("t5", "t6").
class LibraryCommandTest : public test::SessionFixture {
protected:
    // The reference belongs to the open session: ask again after a session has been closed and
    // another opened, and don't keep it across teardownSession().
    LibraryStore& store() const { return model->session()->store(); }

    // The id has to be in the catalogue, since the result is dereferenced unchecked. What comes
    // back is a copy, a snapshot that later commands don't update.
    Track track(const std::string& id) const { return *store().track(id); }

    // A track played from a file on disk: it has an external URL and no row in the store, so the
    // library commands have to pass over it.
    static Track openedFile() {
        Track opened;
        opened.id = "file:/tmp/a.flac";
        opened.externalFileURL = "/tmp/a.flac";
        return opened;
    }

    // Waits until every command given so far has run and its outcome reached the main thread: the
    // commands run one at a time, so a playlist created now is created after them.
    void settle() {
        bool created = false;
        // Each call leaves one more empty playlist behind, and offline one more operation waiting
        // for the server. Tests that count pending operations have to allow for it.
        model->createPlaylist(QStringLiteral("Barrière"), {}, [&](auto) { created = true; });
        waitUntil([&] { return created; }, "the commands ran");
    }

    // Empty means that the track has no download row at all, which the tests tell apart from a row
    // in any state.
    std::optional<DownloadState> downloadState(const std::string& id) const {
        const auto row = store().download(id);
        return row ? std::optional(row->state) : std::nullopt;
    }

    QList<QString> toastTexts() const {
        QList<QString> texts;
        for (const Toast& toast : model->toasts()) {
            texts.append(toast.text);
        }
        return texts;
    }

    // Offline nothing is transferred: queued rows stay queued for the test to read.
    void openOffline() {
        // The sync has to come first: it brings the catalogue and the playlists that a test put on
        // the server.
        openSynced();
        model->connectivity().setForcedOffline(true);
        // No pass starts offline; one that started before ends before the test edits anything.
        waitUntil([&] { return !model->isOnline() && !model->syncing(); }, "offline");
    }

    // A finished download with its file in the library folder; its row says `size` bytes.
    void downloaded(const std::string& id, std::int64_t size = 4) const {
        // The path is relative to the library folder, as the row keeps it. The file always holds
        // the four bytes of "flac", which the default size matches; another `size` changes the row
        // only.
        const std::string relative = id + ".flac";
        std::ofstream(model->session()->storage().root() / relative) << "flac";
        store().enqueueDownloads(std::vector<std::string>{id});
        // Completes the row that the line above queued, so the two calls have to stay in this
        // order.
        store().completeDownload(id, relative, "asset-" + id, std::nullopt, size);
    }
};

TEST_F(LibraryCommandTest, FavouritesFollowThePassedValueAndSkipWhatTheStoreRefuses) {
    // Offline, no sync pass rewrites the flags while the test reads them.
    openOffline();
    // Both toggles pass the value read before either ran: both mark. The second is given once the
    // first is stored, so its value is stale whatever the workers' pace.
    const Track stale = track("t0");
    model->toggleFavorite(stale);
    settle();
    // `stale` still says that the track isn't a favourite, so this call marks it a second time. A
    // command that read the store instead would find the mark and take it off.
    model->toggleFavorite(stale);
    model->toggleAlbumFavorite(*store().album("al1"));
    settle();
    EXPECT_TRUE(track("t0").favorite);
    EXPECT_TRUE(store().album("al1")->favorite);

    // Taken after a settle(), so the earlier favourites and barriers are already in the count and
    // only what follows adds to it.
    const std::int64_t pending = store().pendingOpCount();
    model->toggleFavorite(openedFile());
    Track unstorable = track("t1");
    unstorable.id = "t1\xff"; // not UTF-8: the store refuses to queue it for the server
    model->toggleFavorite(unstorable);
    settle();
    EXPECT_FALSE(track("t1").favorite);
    EXPECT_EQ(store().pendingOpCount(), pending + 1) << "only the barrier's playlist";
    EXPECT_TRUE(model->toasts().isEmpty());
}

TEST_F(LibraryCommandTest, AddingTellsHowManyOnlyAfterTheStoreTookThem) {
    // Both playlists are put on the server before the sync that fetches them. Each starts with t0,
    // which therefore heads the entries read at the end.
    routes.putPlaylist("pl1", "Soirée", {"t0"});
    routes.putPlaylist("pl2", "Matin", {"t0"});
    openOffline();
    // pl2 is kept offline, so a track added to it must be queued for download; pl1 isn't, so
    // additions there must queue nothing.
    model->pinPlaylist("pl2");
    Track unstorable = track("t1");
    unstorable.id = "t1\xff";
    // `toasts` lists all the texts expected after the command, and `queued` the added tracks that
    // must have a queued download. Added tracks not named there must have no download row.
    struct Row {
        const char* name;
        std::string playlistID;
        std::vector<Track> tracks;
        QList<QString> toasts;
        std::vector<std::string> queued;
    };
    // The rows run in order on the same two playlists, so their additions pile up: pl1 ends with
    // t0, t1, t2, t3. Of three tracks with one opened from disk, two are counted. In the refused
    // row t4 is a valid track, yet it isn't queued although pl2 is pinned: one refused track holds
    // back the whole addition.
    const Row rows[] = {
        {"one track", "pl1", {track("t1")}, {QStringLiteral("Ajouté à la liste.")}, {}},
        {"three, one of them opened from disk",
         "pl1",
         {track("t2"), openedFile(), track("t3")},
         {QStringLiteral("2 titres ajoutés à la liste.")},
         {}},
        {"only a file opened from disk",
         "pl1",
         {openedFile()},
         {QStringLiteral("0 titres ajoutés à la liste.")},
         {}},
        {"refused by the store", "pl2", {track("t4"), unstorable}, {}, {}},
        {"to a playlist kept offline", "pl2", {track("t5")}, {QStringLiteral("Ajouté à la liste.")}, {"t5"}},
    };
    for (const Row& row : rows) {
        // Clears what the previous row announced, so that the comparison sees this command's
        // toasts alone.
        model->setToasts({});
        model->addToPlaylist(row.playlistID, row.tracks);
        settle();
        EXPECT_EQ(toastTexts(), row.toasts) << row.name;
        for (const Track& added : row.tracks) {
            const bool queued = std::ranges::find(row.queued, added.id) != row.queued.end();
            EXPECT_EQ(downloadState(added.id), queued ? std::optional(DownloadState::queued) : std::nullopt)
                << row.name << " " << added.id;
        }
    }
    std::vector<std::string> entries;
    for (const PlaylistEntry& entry : store().playlistEntries("pl1")) {
        entries.push_back(entry.track.id);
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"t0", "t1", "t2", "t3"}));
}

TEST_F(LibraryCommandTest, DroppedIdsAddOnlyTheLibrarysTracksInTheirOrder) {
    routes.putPlaylist("pl1", "Soirée", {"t0"});
    openOffline();
    // Five ids, two of them in the library: they're added in the order given, t2 before t1, not in
    // catalogue order. The id with quotes in it must count as one unknown id, and the path as
    // another.
    model->addTrackIDsToPlaylist("pl1", {"t2", "zz", "t1", "t0' OR '1'='1", "/home/ann/a.flac"});
    model->addTrackIDsToPlaylist("pl1", {"zz"});
    // The lookups, then the additions they hand back, each in the commands' order.
    settle();
    // One barrier isn't enough: it was given before the lookups answered, so it runs ahead of the
    // additions that those answers give. The second one comes after them.
    settle();
    std::vector<std::string> entries;
    for (const PlaylistEntry& entry : store().playlistEntries("pl1")) {
        entries.push_back(entry.track.id);
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"t0", "t2", "t1"}));
    EXPECT_EQ(toastTexts(), (QList<QString>{QStringLiteral("2 titres ajoutés à la liste."),
                                            QStringLiteral("0 titres ajoutés à la liste.")}))
        << "nothing found: nothing added, and the count says so";
}

TEST_F(LibraryCommandTest, ThePausedDownloadsSwitchHoldsForASessionOpenedLater) {
    openOffline();
    model->setDownloadsPaused(true);
    model->teardownSession();
    work->runPending(); // the session closes
    // The same account again, so the new session has to take up the switch set before the first
    // one closed.
    model->openSession(credential().account);
    waitUntil([&] { return model->session() != nullptr; }, "a session opens again");
    settle();
    EXPECT_TRUE(model->downloadsPaused());
    // Checked apart from the model's own value: the model could remember the switch while a new
    // download manager started without it.
    EXPECT_TRUE(model->session()->downloads().isPausedAll());
}

TEST_F(LibraryCommandTest, NamesAreTrimmedAndCutToOneHundredTwentyCharacters) {
    // Offline, no sync pass sends the creations: the server's id would replace the local ids the test
    // renames and reads by.
    openOffline();
    const auto create = [&](const QString& name) {
        // Two levels: the outer one is filled once the callback has run, the inner one tells
        // whether a playlist was made. Without the outer one a refused name would look like a
        // callback still to come.
        std::optional<std::optional<std::string>> result;
        // The track is given twice on purpose: a playlist may hold the same track more than once,
        // and both entries are expected below.
        model->createPlaylist(name, {"t0", "t0"}, [&](std::optional<std::string> id) { result = id; });
        waitUntil([&] { return result.has_value(); }, "created");
        return *result;
    };
    const auto nameOf = [&](const std::string& id) {
        const auto playlist = store().playlist(id);
        return playlist ? std::optional(playlist->name) : std::nullopt;
    };

    // U+2029, the paragraph separator, counts as white space too, so nothing is left of this name
    // and no playlist is created.
    EXPECT_EQ(create(QStringLiteral("  \n\u2029")), std::nullopt);
    const auto soiree = create(QStringLiteral("\t Soirée\n "));
    ASSERT_TRUE(soiree);
    EXPECT_EQ(nameOf(*soiree), "Soirée");
    EXPECT_EQ(store().playlistEntries(*soiree).size(), 2u);
    // 130 characters, each "é" written as a letter and a combining accent.
    QString longName;
    for (int i = 0; i < 130; ++i) {
        longName += QStringLiteral("e\u0301");
    }
    const auto cut = create(longName);
    ASSERT_TRUE(cut);
    // The limit counts characters as a reader sees them. Each "é" here takes two UTF-16 units, so
    // 120 characters are 240 units; a cut at 120 units would keep just 60 of them.
    EXPECT_EQ(nameOf(*cut), longName.left(240).toStdString());

    struct Row {
        const char* name;
        QString given;
        std::string stored;
    };
    // Renaming trims differently from creating: spaces, tabs and the no-break space go, but a
    // final line break is kept, where the creation above dropped it. The first row relies on the
    // name still being "Soirée", so it has to stay first.
    const Row rows[] = {
        {"spaces only change nothing", QStringLiteral("   \t"), "Soirée"},
        {"spaces and tabs trimmed", QStringLiteral(" \tNuit\u00a0"), "Nuit"},
        {"a final line break stays", QStringLiteral("Aube\n"), "Aube\n"},
    };
    for (const Row& row : rows) {
        model->renamePlaylist(*soiree, row.given);
        settle();
        EXPECT_EQ(nameOf(*soiree), row.stored) << row.name;
    }
}

TEST_F(LibraryCommandTest, DeletingAPlaylistLeavesItsPagesAtOnce) {
    routes.putPlaylist("pl1", "Soirée", {"t0"});
    routes.putPlaylist("pl2", "Matin", {"t1"});
    openSynced();
    const Route album{Route::Kind::album, QStringLiteral("al0")};
    const Route artist{Route::Kind::artist, QStringLiteral("ar0")};
    model->setSelection(SidebarItem{SidebarItem::Kind::playlist, QStringLiteral("pl1")});
    // The deleted playlist sits between two other pages, to show that its own route alone is taken
    // out and that the rest keep their order.
    model->setPath({album, Route{Route::Kind::playlist, QStringLiteral("pl1")}, artist});
    // Attached after setPath(), so that this change isn't counted among the announcements.
    QSignalSpy path(model.get(), &AppModel::pathChanged);

    model->deletePlaylist("pl1");
    // Read without a settle(): the model leaves the pages within the call, before the store's
    // deletion is known to be done.
    EXPECT_EQ(model->selection(), SidebarItem{});
    EXPECT_EQ(model->path(), (QList<Route>{album, artist}));
    model->setSelection(SidebarItem{SidebarItem::Kind::playlist, QStringLiteral("pl2")});
    model->deletePlaylist("pl3");
    // One announcement for pl1 and one for pl3, which is in neither the path nor the store.
    EXPECT_EQ(path.count(), 2) << "announced also when nothing was removed";
    EXPECT_EQ(model->selection(), (SidebarItem{SidebarItem::Kind::playlist, QStringLiteral("pl2")}));
    settle();
    EXPECT_FALSE(store().playlist("pl1").has_value());
}

TEST_F(LibraryCommandTest, UnpinningRemovesOnlyWhatNoOtherPinCovers) {
    // t5 is in the playlist twice but has a single download row, and no other pin covers it. t0 is
    // also on album al0, so two pins cover it.
    routes.putPlaylist("pl1", "Soirée", {"t0", "t5", "t5"});
    openOffline();
    model->pinAlbum(*store().album("al0"));
    model->pinPlaylist("pl1");
    settle();
    for (const char* id : {"t0", "t1", "t2", "t5"}) {
        EXPECT_EQ(downloadState(id), DownloadState::queued) << id;
    }

    model->unpinPlaylist("pl1");
    settle();
    // t5 was there for the playlist alone, so its row goes with the pin.
    EXPECT_EQ(downloadState("t5"), std::nullopt);
    EXPECT_EQ(downloadState("t0"), DownloadState::queued) << "the album still keeps it, queued as it was";
    EXPECT_FALSE(store().isPinned(PinKind::playlist, "pl1"));

    // An album already downloaded: pinned, nothing queued; unpinned, its files go.
    downloaded("t3");
    downloaded("t4");
    model->pinAlbum(*store().album("al1"));
    settle();
    EXPECT_TRUE(store().isPinned(PinKind::album, "al1"));
    // Pinning must leave a finished download as it is; queuing it again would fetch a file already
    // on the disk.
    EXPECT_EQ(downloadState("t3"), DownloadState::done);
    model->unpinAlbum(*store().album("al1"));
    settle();
    EXPECT_EQ(downloadState("t3"), std::nullopt);
    // The name is the one downloaded() gave the file: the id followed by ".flac".
    EXPECT_FALSE(std::filesystem::exists(model->session()->storage().root() / "t3.flac"));
}

TEST_F(LibraryCommandTest, TheLibraryPinQueuesEverythingAndItsEndKeepsEveryFile) {
    openOffline();
    downloaded("t0");
    model->pinLibrary();
    settle();
    // t6 is the last track of the last album and stands here for the rest of the library.
    EXPECT_EQ(downloadState("t6"), DownloadState::queued);
    model->unpinLibrary();
    settle();
    EXPECT_FALSE(store().isPinned(PinKind::library, "all"));
    EXPECT_EQ(downloadState("t0"), DownloadState::done);
    // Unlike the end of an album's or a playlist's pin, the end of the library's removes nothing:
    // finished files stay, and so do the downloads still queued.
    EXPECT_EQ(downloadState("t6"), DownloadState::queued);
    EXPECT_TRUE(std::filesystem::exists(model->session()->storage().root() / "t0.flac"));
}

TEST_F(LibraryCommandTest, DownloadsNeedTheLibraryFolderAndSkipOpenedFiles) {
    openOffline();
    // The opened file is passed over in silence, without an error toast, and the valid track given
    // next is queued as usual.
    model->downloadTracks({openedFile()});
    model->downloadTracks({track("t0")});
    settle();
    EXPECT_TRUE(model->toasts().isEmpty());
    EXPECT_EQ(downloadState("t0"), DownloadState::queued);
    model->removeDownloads({track("t0")});
    settle();
    EXPECT_EQ(downloadState("t0"), std::nullopt);

    // The library folder's disk is unplugged.
    std::filesystem::remove_all(model->session()->storage().root());
    // The test relies on this reload to make the model look at the folder again. The download has
    // to wait until the model knows that the folder is gone, or it could be accepted.
    model->reloadPlaylists();
    waitUntil([&] { return !model->libraryRootAvailable(); }, "the folder is seen gone");
    model->downloadTracks({track("t1")});
    settle();
    EXPECT_EQ(toastTexts(),
              QList<QString>{QStringLiteral(
                  "Le dossier de la bibliothèque est indisponible (disque externe débranché ?).")});
    EXPECT_TRUE(model->toasts().front().isError);
    // The refusal leaves no row behind, so nothing would start by itself once the folder is back.
    EXPECT_EQ(downloadState("t1"), std::nullopt);
}

// Cancelling what is left of a list: a track downloaded by then keeps its row and its file.
TEST_F(LibraryCommandTest, RemovingUnfinishedDownloadsKeepsTheDoneOnes) {
    openOffline();
    downloaded("t0");
    model->downloadTracks({track("t1")});
    settle();
    // Both tracks are passed though one is done: the command has to sort them out by their state
    // in the store, which may have moved on since the list was shown.
    model->removeUnfinishedDownloads({track("t0"), track("t1")});
    settle();
    EXPECT_EQ(downloadState("t0"), DownloadState::done);
    EXPECT_TRUE(std::filesystem::exists(model->session()->storage().root() / "t0.flac"));
    EXPECT_EQ(downloadState("t1"), std::nullopt);
}

TEST_F(LibraryCommandTest, TheEstimateCountsEveryLiveTrackNotYetDownloaded) {
    openOffline();
    // Asks for the figures and waits for them, since they come through a callback.
    const auto estimate = [&] {
        std::optional<AppModel::DownloadEstimate> result;
        model->libraryDownloadEstimate([&](AppModel::DownloadEstimate figures) { result = figures; });
        waitUntil([&] { return result.has_value(); }, "the estimate");
        return *result;
    };
    const std::vector<std::string> all = store().allTrackIDs();
    const AppModel::DownloadEstimate nothingYet = estimate();
    // Three tracks on al0 and two each on al1 and al2.
    EXPECT_EQ(nothingYet.tracks, 7);
    EXPECT_EQ(nothingYet.needed, store().bytesNeeded(all));
    EXPECT_GT(nothingYet.free, 0);

    downloaded("t0");
    model->downloadTracks({track("t1"), track("t2")});
    settle();
    // Written straight into the store, after the settle() that made sure t2 has a row to change.
    store().setDownloadState("t2", DownloadState::failed, "non", true);
    const AppModel::DownloadEstimate mixed = estimate();
    // Only t0 is finished: 7 − 1 = 6, with t1 queued and t2 failed still among them.
    EXPECT_EQ(mixed.tracks, 6) << "queued and failed downloads still count";
    EXPECT_EQ(mixed.needed, store().bytesNeeded(all));

    // Completes the remaining tracks whatever their state: t1 was queued, t2 failed and t0 already
    // done.
    for (const std::string& id : all) {
        downloaded(id);
    }
    const AppModel::DownloadEstimate done = estimate();
    EXPECT_EQ(done.needed, 0);
    EXPECT_EQ(done.tracks, 0);
    EXPECT_GT(done.free, 0);
}

TEST_F(LibraryCommandTest, TheDownloadSwitchesReachTheSessionsDownloads) {
    openOffline();
    model->downloadTracks({track("t0")});
    model->setDownloadsPaused(true);
    model->setMaxConcurrentDownloads(12);
    // The model's own values can be read at once; the session's download manager follows only when
    // the command has run, hence the settle() before it is asked.
    EXPECT_TRUE(model->downloadsPaused());
    EXPECT_EQ(model->settings().maxConcurrentDownloads(), 12);
    settle();
    EXPECT_TRUE(model->session()->downloads().isPausedAll());
    model->setDownloadsPaused(false);
    settle();
    EXPECT_FALSE(model->session()->downloads().isPausedAll());
}

TEST_F(LibraryCommandTest, AMoveShowsItsProgressAndOutcome) {
    openOffline();
    // Its row says 0 bytes: the move's total is 0, and its progress reads as complete.
    downloaded("t0", 0);
    const std::filesystem::path current = model->session()->storage().root();
    const std::filesystem::path occupied = folder / "Occupied";
    std::filesystem::create_directories(occupied);
    std::ofstream(occupied / "notes.txt") << "x";
    // Waits for the callback, which comes for a refused move as well as for a successful one.
    const auto move = [&](const std::filesystem::path& to) {
        bool ended = false;
        model->moveLibrary(to, [&] { ended = true; });
        waitUntil([&] { return ended; }, "the move ends");
    };

    std::vector<std::optional<double>> progress;
    // Connected before the first move, so the list holds the progress of all the moves below, in
    // order.
    QObject::connect(model.get(), &AppModel::moveProgressChanged,
                     [&] { progress.push_back(model->moveProgress()); });
    // What the model announced, in order. The store's own changes raise the revision at any time; a
    // successful move raises it right before its toast, in the same step.
    QList<QString> announced;
    QObject::connect(model.get(), &AppModel::libraryRevisionChanged, [&] { announced.append("revision"); });
    QObject::connect(model.get(), &AppModel::toastsChanged, [&] {
        // Clearing the toasts raises the same signal with an empty list, which has no last element
        // to read.
        if (!model->toasts().isEmpty()) {
            announced.append(model->toasts().back().text);
        }
    });
    // Looks at the first time the toast was announced. Not found (-1) and found with nothing
    // before it (0) both give an empty string, so the comparison fails instead of reading outside
    // the list.
    const auto announcedBefore = [&](const QString& toast) {
        const qsizetype at = announced.indexOf(toast);
        return at > 0 ? announced[at - 1] : QString();
    };
    const QString occupiedText =
        QStringLiteral("Ce dossier contient déjà des fichiers. Choisissez un dossier vide.");
    // The one file in that folder is enough for a refusal, and the refusal must leave no progress
    // showing.
    move(occupied);
    EXPECT_EQ(toastTexts(), QList<QString>{occupiedText});
    EXPECT_EQ(model->moveProgress(), std::nullopt);

    model->setToasts({});
    // A move to the folder already in use counts as a success, with the usual toast and a new
    // revision.
    move(current);
    EXPECT_EQ(toastTexts(), QList<QString>{QStringLiteral("Bibliothèque déplacée.")});
    EXPECT_EQ(announcedBefore(QStringLiteral("Bibliothèque déplacée.")), QStringLiteral("revision"));

    // A second move asked while one runs is refused; the first one ends as usual.
    model->setToasts({});
    const std::filesystem::path moved = folder / "Moved";
    bool refusedAtOnce = false;
    model->moveLibrary(moved);
    // Given with no wait after the first move, which is therefore still running. The refusal calls
    // back before moveLibrary() returns, so the flag can be read on the next line.
    model->moveLibrary(folder / "Other", [&] { refusedAtOnce = true; });
    EXPECT_TRUE(refusedAtOnce);
    // The first move was given no callback. Progress has a value as long as a move runs, so its
    // absence marks the end.
    waitUntil([&] { return !model->moveProgress().has_value(); }, "the first move ends");
    EXPECT_EQ(toastTexts(), QList<QString>{QStringLiteral("Bibliothèque déplacée.")});
    EXPECT_EQ(model->session()->storage().root(), moved);
    EXPECT_TRUE(std::filesystem::exists(moved / "t0.flac"));
    EXPECT_TRUE(model->libraryRootAvailable());
    // Progress starts at 0, reaches 1 although there are 0 bytes to copy, and is empty again at
    // the end. A total of 0 must not lead to a division that gives no usable number.
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_NE(std::ranges::find(progress, std::optional(1.0)), progress.end());
    EXPECT_EQ(progress.back(), std::nullopt);
}

TEST_F(LibraryCommandTest, EveryCommandIsSilentWhileSignedOut) {
    // The model runs but no account is opened, so there's no session for the commands to work on.
    build();
    start();
    QSignalSpy toasts(model.get(), &AppModel::toastsChanged);
    // Has no external URL, so it can't be passed over as an opened file: what keeps the commands
    // quiet is the missing session.
    Track stored;
    stored.id = "t0";
    model->storePlayRecord(stored, 40'000, true, SourceKind::local);
    model->toggleFavorite(stored);
    model->addToPlaylist("pl1", {stored});
    model->addTrackIDsToPlaylist("pl1", {"t0"});
    model->renamePlaylist("pl1", QStringLiteral("Nuit"));
    model->deletePlaylist("pl1");
    model->downloadTracks({stored});
    model->pinLibrary();
    model->setDownloadsPaused(true);
    model->setMaxConcurrentDownloads(12);
    // Starts with a value that the command would never give, so an empty result proves that the
    // callback ran and reported no playlist.
    std::optional<std::string> created = "not called";
    model->createPlaylist(QStringLiteral("Soirée"), {}, [&](std::optional<std::string> id) { created = id; });
    std::optional<AppModel::DownloadEstimate> estimate;
    model->libraryDownloadEstimate([&](AppModel::DownloadEstimate figures) { estimate = figures; });
    bool moved = false;
    model->moveLibrary(folder / "Moved", [&] { moved = true; });
    // Lets events already posted be delivered, so that a toast raised late would still be counted.
    QCoreApplication::processEvents();

    EXPECT_EQ(toasts.count(), 0);
    EXPECT_EQ(created, std::nullopt);
    EXPECT_EQ(estimate, AppModel::DownloadEstimate{});
    EXPECT_TRUE(moved);
    EXPECT_EQ(model->moveProgress(), std::nullopt);
    // The two download switches are kept even without a session, ready for the next one to open.
    EXPECT_TRUE(model->downloadsPaused());
    EXPECT_EQ(model->settings().maxConcurrentDownloads(), 12);
}

} // namespace
} // namespace lyrelle
