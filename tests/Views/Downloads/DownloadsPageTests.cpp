/*
 * Runs the downloads page's view model against a real session and store, with downloads served by
 * scripted streams. A test shows the page with showPage(), acts through the page, the session or
 * the store, then waits for the rows to follow, since loads, transfers and deletions finish later.
 * Three setups share one fixture: a served account, the same with a tiny disk, and no session at
 * all. Rows are looked up again by track id at each step, because a change of state moves them
 * between sections.
 */
#include "Library/LibraryStore.hpp"
#include "Model/HeldStoreBridge.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/DownloadManager.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/ReadOnlyFolder.hpp"
#include "Support/TmpfsMount.hpp"
#include "Views/Common/AppModelActions.hpp"
#include "Views/Downloads/DownloadsPageVM.hpp"
#include "Views/Downloads/ServedSessionModel.hpp"
#include "Views/ViewFixture.hpp"

#include <QSignalSpy>
#include <fstream>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using Section = DownloadListModel::Section;

// The base decides which session the page gets. Names inherited from it need this-> here, because
// they depend on the template parameter.
template <class Base> class DownloadsPageOver : public test::ViewsOver<Base> {
protected:
    using Fixture = test::ViewsOver<Base>;

    // The page goes first, while the context and the actions it was given still exist.
    ~DownloadsPageOver() override { page.reset(); }

    // Makes a new page and replaces the previous one. Without a bridge the page keeps its own.
    DownloadsPageVM& showPage(std::unique_ptr<StoreBridge> bridge = {}) {
        page = std::make_unique<DownloadsPageVM>();
        if (bridge) {
            // Set before the context, because setContext() starts the first load and that load
            // must already go through this bridge.
            page->useBridge(std::move(bridge));
        }
        page->setContext(&realContext);
        return *page;
    }
    LibraryStore& store() { return this->model->session()->store(); }
    void enqueue(std::vector<std::string> ids) { this->model->session()->downloads().enqueue(ids); }

    // The row showing `trackID`, or -1.
    int rowOf(const std::string& trackID) const {
        const DownloadListModel& rows = *page->rows();
        for (int row = 0; row < rows.rowCount(); ++row) {
            // Headers have no item, so the null check comes before the comparison.
            if (const DownloadItem* item = rows.item(row); item && item->trackID == trackID) {
                return row;
            }
        }
        return -1;
    }
    // Invalid when the track has no row, which converts to false, 0 or an empty text. The waiting
    // conditions can therefore ask before the row exists.
    QVariant role(const std::string& trackID, int role) const {
        const int row = rowOf(trackID);
        return row < 0 ? QVariant() : page->rows()->data(page->rows()->index(row), role);
    }
    std::optional<DownloadState> shownState(const std::string& trackID) const {
        const int row = rowOf(trackID);
        return row < 0 ? std::nullopt : std::optional(page->rows()->item(row)->state);
    }
    // Blocks until the pass reports its end, so what follows sees everything that the sync queued.
    void syncNow() {
        bool done = false;
        this->model->performSync(false, [&] { done = true; });
        this->waitUntil([&] { return done; }, "a sync pass");
    }

    // Declared before the context that refers to it, since members are built in order of
    // declaration.
    AppModelActions realActions{this->app};
    AppContext realContext{this->app, realActions, this->request, nullptr, this->imports, this->albumEdits};
    std::unique_ptr<DownloadsPageVM> page;
};

using DownloadsPageTest = DownloadsPageOver<ServedSessionModel>;

TEST_F(DownloadsPageTest, ARunningDownloadShowsItsProgressLiveThenPausesAndResumes) {
    // Pieces 10 ms apart, so that the transfer samples its pace at least once before the body stops
    // at 240,000 bytes and waits there.
    streams["t0"]->always({.pieceBytes = 3000, .pieceInterval = 10ms, .holdAfter = 240'000});
    DownloadsPageVM& shown = showPage();
    waitUntil([&] { return shown.loaded(); }, "the first load");
    EXPECT_TRUE(shown.showsEmptyState());

    enqueue({"t0"});
    // Waiting for the live entry, and not just for the state, guarantees that the figures read
    // next come from the transfer itself.
    waitUntil([&] { return role("t0", DownloadListModel::liveRole).toBool(); },
              "the row follows the transfer");
    const double progress = role("t0", DownloadListModel::progressRole).toDouble();
    EXPECT_GT(progress, 0);
    EXPECT_LE(progress, 0.8);
    EXPECT_TRUE(role("t0", DownloadListModel::statusRole).toString().endsWith("/s"));
    EXPECT_EQ(shownState("t0"), DownloadState::downloading);
    EXPECT_EQ(shown.toolbarText(), "Tout mettre en pause");
    EXPECT_FALSE(shown.showsEmptyState());

    // The button acts according to the state the row shows: here it pauses, and the same call
    // further down resumes.
    shown.activate(rowOf("t0"));
    // Both conditions are needed: the stored state and the live entry change separately, and a
    // live entry left over would still show a speed instead of "En pause".
    waitUntil(
        [&] {
            return shownState("t0") == DownloadState::paused &&
                   !role("t0", DownloadListModel::liveRole).toBool();
        },
        "paused");
    EXPECT_EQ(role("t0", DownloadListModel::statusRole), "En pause");
    EXPECT_EQ(role("t0", DownloadListModel::stateTextRole), "Reprendre");

    // The rest of the file is shorter than the hold: the resumed transfer runs to its end.
    shown.activate(rowOf("t0"));
    waitUntil([&] { return shownState("t0") == DownloadState::done; }, "resumed and done");
    const DownloadItem& done = *shown.rows()->item(rowOf("t0"));
    ASSERT_TRUE(done.relativePath);
    // The full size shows that the resumed transfer neither lost nor repeated a part of the file.
    EXPECT_EQ(std::filesystem::file_size(model->session()->storage().fileURL(*done.relativePath)), fileSize);
    EXPECT_EQ(shown.rows()->count(Section::done), 1u);
    EXPECT_FALSE(shown.toolbarShown()) << "nothing runs or waits";
    EXPECT_EQ(shown.figures().value(0).toMap()["value"], "1");
}

TEST_F(DownloadsPageTest, AFailedDownloadShowsItsErrorAndIsRetriedWithTheOthers) {
    // Only the first request fails; the retry gets the normal answer.
    streams["t1"]->once({.status = 404});
    DownloadsPageVM& shown = showPage();
    enqueue({"t1"});
    waitUntil([&] { return shownState("t1") == DownloadState::failed; }, "failed at once");
    EXPECT_EQ(role("t1", DownloadListModel::errorRole), "Ce titre n’est plus disponible sur le serveur.");
    EXPECT_EQ(role("t1", DownloadListModel::stateTextRole), "Réessayer");
    // Row 0 is the header of the failed section, the only one in the list.
    EXPECT_EQ(shown.rows()->data(shown.rows()->index(0), DownloadListModel::trailingRole), "retryAll");

    shown.retryFailed();
    waitUntil([&] { return shownState("t1") == DownloadState::done; }, "retried and done");
}

TEST_F(DownloadsPageTest, DeletingEverythingLeavesNoFileAndNothingQueuedAgain) {
    // Pinned from the start, so that the test can tell whether deleting everything also ends the
    // pin.
    store().setPinned(PinKind::library, "all", true);
    DownloadsPageVM& shown = showPage();
    enqueue({"t0", "t1"});
    waitUntil([&] { return shown.rows()->count(Section::done) == 2 && shown.keepingLibrary(); },
              "both done, the library kept");
    // Noted while the rows exist, since the paths are no longer available from the page once they
    // are gone.
    std::vector<std::filesystem::path> files;
    for (const DownloadItem& item : shown.rows()->items()) {
        files.push_back(model->session()->storage().fileURL(item.relativePath.value()));
    }
    EXPECT_EQ(shown.deleteAllButton(), "Supprimer 2 fichiers");

    shown.deleteAll();
    // Two separate effects are awaited: the rows leave the list and the library stops being kept.
    waitUntil([&] { return shown.showsEmptyState() && !shown.keepingLibrary(); }, "everything gone");
    for (const auto& file : files) {
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    }
    // The library is no longer pinned: a sync queues none of its tracks again.
    syncNow();
    EXPECT_FALSE(store().isPinned(PinKind::library, "all"));
    EXPECT_TRUE(store().downloads(std::nullopt, 100).empty());
}

// A file that cannot be deleted keeps its row, done, which says why.
TEST_F(DownloadsPageTest, AFileThatCannotBeDeletedKeepsItsRowWithTheReason) {
    DownloadsPageVM& shown = showPage();
    enqueue({"t0"});
    waitUntil([&] { return shownState("t0") == DownloadState::done; }, "downloaded");
    const std::filesystem::path file =
        model->session()->storage().fileURL(shown.rows()->item(rowOf("t0"))->relativePath.value());
    // Deleting a file changes the folder that lists it, so it is the folder that gets locked.
    const test::ReadOnlyFolder locked(file.parent_path());
    // Without a working lock the deletion would succeed and the test would fail for the wrong
    // reason.
    ASSERT_TRUE(locked.isReadOnly()) << locked.failure();
    EXPECT_EQ(role("t0", DownloadListModel::removalTextRole), "Supprimer le fichier");

    shown.remove(rowOf("t0"));
    // The state cannot serve as the signal here: it is done before the attempt and still done
    // after it.
    waitUntil(
        [&] {
            return role("t0", DownloadListModel::detailRole).toInt() == int(DownloadRowRules::Detail::error);
        },
        "the reason shown");
    EXPECT_EQ(role("t0", DownloadListModel::errorRole),
              "Suppression impossible : Le disque est en lecture seule.");
    EXPECT_EQ(shownState("t0"), DownloadState::done);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(DownloadsPageTest, AnOlderLoadThatAnswersLateIsDropped) {
    // Reads that answer in the order the test says, also once superseded: a read already under way
    // when a newer load starts still delivers.
    class LateBridge final : public StoreBridge {
    public:
        explicit LateBridge(LibraryStore& store) : store_(store) {}
        // The stop token is ignored on purpose: the page must drop a late answer by itself, even
        // when the read was not cancelled.
        void post(std::stop_token, Read read) override { held.push_back(std::move(read)); }
        // Reads the store now and returns the delivery without calling it, so that reading and
        // answering can be separated. Reads stay in the list, which keeps their indexes stable.
        Delivery run(std::size_t index) { return held.at(index)(store_); }
        std::vector<Read> held;

    private:
        LibraryStore& store_;
    };
    auto owned = std::make_unique<LateBridge>(store());
    // Taken before ownership passes to the page; valid as long as that page lives.
    LateBridge& bridge = *owned;
    DownloadsPageVM& shown = showPage(std::move(owned));
    ASSERT_EQ(bridge.held.size(), 1u);
    const StoreBridge::Delivery older = bridge.run(0); // reads before the change below

    model->session()->downloads().pauseAll(); // nothing starts t3
    // The row must exist before its state can be set to failed.
    store().enqueueDownloads(std::vector<std::string>{"t3"});
    store().setDownloadState("t3", DownloadState::failed, std::string("Le serveur a répondu 500."), true);
    // A download that starts running makes a new load at once.
    app.setLiveProgress({{"t9", LiveProgress{}}});
    ASSERT_EQ(bridge.held.size(), 2u);
    // The newer load reads and answers at once, so the page shows t3 before the older answer
    // arrives.
    bridge.run(1)();
    EXPECT_EQ(shownState("t3"), DownloadState::failed);

    // This answer was read when t3 was not in the store; applying it would make the row vanish.
    older();
    EXPECT_EQ(shownState("t3"), DownloadState::failed) << "the older load, without the row, is dropped";
    EXPECT_TRUE(shown.loaded());
}

// The same account with its library folder on a volume of one megabyte.
class SmallDiskSessionModel : public ServedSessionModel {
protected:
    SmallDiskSessionModel() : disk(folder / "Music", 1 << 20) {}
    // The session is closed before the volume goes. Left to the base class, it would outlive the
    // disk its folder is on.
    ~SmallDiskSessionModel() override { model.reset(); }

    test::TmpfsMount disk;
};

using SmallDiskDownloadsPageTest = DownloadsPageOver<SmallDiskSessionModel>;

TEST_F(SmallDiskDownloadsPageTest, KeepingTheWholeLibraryIsRefusedWithoutRoom) {
    // Otherwise the free space would be that of the disk underneath, and the refusal would depend
    // on the machine.
    ASSERT_TRUE(disk.isMounted()) << disk.failure();
    DownloadsPageVM& shown = showPage();
    waitUntil([&] { return shown.loaded(); }, "the first load");
    EXPECT_TRUE(shown.canKeepLibrary());
    ASSERT_TRUE(shown.usage());
    // At most 1,048,576 bytes are free, far below the margin of 500,000,000, so the refusal does
    // not depend on the size of the library.
    EXPECT_LE(shown.usage()->freeBytes, 1 << 20);

    // Listening starts before the request, so that the answer cannot be missed.
    QSignalSpy asked(&shown, &DownloadsPageVM::keepLibraryEstimated);
    shown.startKeepLibrary();
    waitUntil([&] { return asked.count() == 1; }, "the estimate");
    EXPECT_FALSE(shown.keepLibraryRoom());
    EXPECT_TRUE(shown.keepLibraryMessage().startsWith("Il faut "))
        << shown.keepLibraryMessage().toStdString();
    EXPECT_TRUE(shown.keepLibraryButton().startsWith("Télécharger 7 titres ("))
        << shown.keepLibraryButton().toStdString();

    // Confirming despite the refusal must change nothing: no pin is set, and the sync that follows
    // finds nothing to queue.
    shown.confirmKeepLibrary();
    syncNow();
    EXPECT_FALSE(store().isPinned(PinKind::library, "all"));
    EXPECT_TRUE(store().downloads(std::nullopt, 100).empty());
}

// No session: nothing loads, and the page shows its initial state.
using SignedOutDownloadsPageTest = DownloadsPageOver<test::UnstartedModel>;

TEST_F(SignedOutDownloadsPageTest, WithoutASessionNothingLoads) {
    DownloadsPageVM& shown = showPage();
    // Gives anything that was posted a chance to run, so that "nothing loads" is more than
    // "nothing has loaded yet".
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.loaded());
    // An empty list is announced only after a load; until then the page cannot know that there is
    // nothing.
    EXPECT_FALSE(shown.showsEmptyState());
    EXPECT_FALSE(shown.folderShown());
    EXPECT_FALSE(shown.canKeepLibrary());
    // The three counts, without free space or speed.
    EXPECT_EQ(shown.figures().size(), 3);
}

} // namespace
} // namespace lyrelle
