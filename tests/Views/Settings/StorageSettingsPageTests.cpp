/*
 * Tests the storage settings from both ends: the page on screen with a session and without one,
 * then the library's move through the page's view model alone. Real files are written into the
 * session's folders, a load measures them, and the tests compare the texts, buttons and disk
 * afterwards. Loads and moves answer later, so each step waits for a visible result before it
 * checks anything. The last test replaces the bridge that runs the reads, to control the order of
 * the answers.
 */
#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/StoreBridge.hpp"
#include "Model/Toast.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/TmpfsMount.hpp"
#include "Views/Common/ByteCountText.hpp"
#include "Views/Common/HomePath.hpp"
#include "Views/Settings/SettingsWindowFixture.hpp"
#include "Views/Settings/StorageSettingsVM.hpp"

#include <QSignalSpy>
#include <fstream>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;

// Writes `size` bytes to `file`, creating its folders.
void fill(const fs::path& file, std::size_t size) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the function returns and a load can measure them.
    std::ofstream(file, std::ios::binary) << std::string(size, 'x');
}

bool isEmptyFolder(const fs::path& folder) {
    // The first check keeps a missing folder from reaching `is_empty`, which throws on one: the
    // result is then false.
    return fs::is_directory(folder) && fs::is_empty(folder);
}

// The page's helpers over any base fixture, so that the same steps serve the tests with a session
// and those without.
template <class Base> class StorageSettingsOver : public test::SettingsWindowOver<Base> {
protected:
    void openPage() {
        this->open();
        this->showTab(QStringLiteral("Stockage"), QStringLiteral("storageSettings"));
        page =
            this->template find<StorageSettingsVM>(this->settingsWindow, QStringLiteral("storageSettingsVM"));
        // Returns from this function only, not from the test that called it.
        ASSERT_NE(page, nullptr);
    }
    // Loads the figures again and waits for them. The load the page started when it showed must
    // have answered first: answering during the reload, it would count as the reload's figures.
    void reloadPage() {
        this->waitUntil([&] { return !page->location().isEmpty(); }, "the page's first load");
        // Set up before `reload`, so that an answer is counted however soon it comes.
        QSignalSpy loaded(page, &StorageSettingsVM::loadChanged);
        page->reload();
        this->waitUntil([&] { return loaded.count() > 0; }, "a load");
        this->settle();
    }
    // An item, or a popup such as a dialog, is on screen.
    bool shown(const QString& name) const {
        QObject* found = this->template find<QObject>(this->settingsWindow, name);
        // A name that is not found counts as not shown, whereas `item` throws. This lets the tests
        // ask about parts that the page may not have created.
        return found && found->property("visible").toBool();
    }

    // How often the player's engine was stopped.
    int playerStops() const { return this->test::ModelFixture::engine->stopCalls; }

    // Borrowed from the settings window, which must stay open for as long as the test uses it.
    StorageSettingsVM* page = nullptr;
};

using StorageSettingsTest = StorageSettingsOver<test::SessionViewFixture>;

TEST_F(StorageSettingsTest, TheLibrarySectionShowsTheFolderAndItsFigures) {
    openPage();
    waitUntil([&] { return page->hasUsage(); }, "the first load");
    settle();
    StorageManager& storage = model->session()->storage();
    EXPECT_FALSE(shown(QStringLiteral("storageSignIn")));
    // The whole folder for screen readers and in the tooltip; on screen, cut in its middle when the
    // checkout's path makes it too long for the row.
    const QString location = abbreviatedHomePath(QString::fromStdString(storage.root().string()));
    QObject* accessible = test::accessibleOf(item(QStringLiteral("location")));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->property("name").toString(), location);
    const QString shownLocation = text(QStringLiteral("location"));
    // The text is cut when it holds an ellipsis. What stands before the cut must then begin the
    // full location and what follows must end it, as "/home/…/Music" does for "/home/user/Music".
    const qsizetype cut = shownLocation.indexOf(QChar(u'…'));
    if (cut < 0) {
        EXPECT_EQ(shownLocation, location);
    } else {
        EXPECT_TRUE(location.startsWith(shownLocation.left(cut)) &&
                    location.endsWith(shownLocation.mid(cut + 1)))
            << shownLocation.toStdString() << " is no elision of " << location.toStdString();
    }
    EXPECT_FALSE(shown(QStringLiteral("missingFolder")));
    EXPECT_EQ(text(QStringLiteral("downloadedTracksValue")), QStringLiteral("0 (0 albums)"));
    EXPECT_EQ(text(QStringLiteral("usedSpaceValue")), QStringLiteral("Zéro Ko"));
    EXPECT_FALSE(shown(QStringLiteral("partialSpace"))) << "no unfinished download";
    // Free space depends on the machine, so the text is compared with the view model's last row,
    // not with a fixed figure.
    EXPECT_EQ(text(QStringLiteral("freeSpaceValue")), page->rows().back().toMap()["value"]);
    const LibraryStats stats = store().stats();
    EXPECT_EQ(text(QStringLiteral("wholeLibraryValue")),
              QString::number(stats.tracks) + QStringLiteral(" titres · ") + byteCountText(stats.totalBytes));
    EXPECT_FALSE(shown(QStringLiteral("moveProgress")));

    click(QStringLiteral("showFolder"));
    // The whole list is compared, so the click must have made this call and no other.
    EXPECT_EQ(actions.calls, std::vector<std::string>{"openFolder(" + storage.root().string() + ")"});

    // A file left in the partial folder stands for an unfinished download and brings up the row
    // that was hidden above.
    fill(storage.partialDirectory() / "t1.na.part", 4000);
    reloadPage();
    EXPECT_EQ(text(QStringLiteral("partialSpaceValue")), byteCountText(4000));

    // The folder gone (a disk unplugged): the warning, and neither button; nothing is deleted.
    const fs::path away = storage.root().parent_path() / "Away";
    // Renamed instead of deleted, so the end of the test can still find the partial file and show
    // that the page removed nothing.
    fs::rename(storage.root(), away);
    reloadPage();
    EXPECT_TRUE(shown(QStringLiteral("missingFolder")));
    EXPECT_FALSE(enabled(QStringLiteral("showFolder")));
    EXPECT_FALSE(enabled(QStringLiteral("changeFolder")));
    EXPECT_TRUE(fs::exists(away / ".lyrelle" / "partial" / "t1.na.part"));
}

TEST_F(StorageSettingsTest, EmptyingTheStreamCacheAsksFirstThenStopsPlaybackAndLeavesTheFolderEmpty) {
    openPage();
    const fs::path cache = model->session()->storage().streamCacheDirectory();
    // One file lies directly in the cache and one in a subfolder: the size must count both, 3000 +
    // 2000 = 5000.
    fill(cache / "t0.asset-t0.flac", 3000);
    fill(cache / "t1.asset-t1" / "part", 2000);
    reloadPage();
    EXPECT_EQ(text(QStringLiteral("streamCacheSize")), byteCountText(5000));
    ASSERT_TRUE(enabled(QStringLiteral("clearStreamCache")));
    // Taken before the dialog opens: the count must stay the same after a cancel and grow after
    // the confirmation.
    const int stops = playerStops();

    click(QStringLiteral("clearStreamCache"));
    EXPECT_TRUE(shown(QStringLiteral("clearStreamCacheDialog")));
    click(QStringLiteral("confirmationCancel"));
    EXPECT_FALSE(shown(QStringLiteral("clearStreamCacheDialog")));
    EXPECT_EQ(playerStops(), stops);
    // The files must outlive the cancel.
    EXPECT_FALSE(isEmptyFolder(cache));

    click(QStringLiteral("clearStreamCache"));
    click(QStringLiteral("confirmationAction"));
    EXPECT_GT(playerStops(), stops) << "playback stops first";
    // The emptying and the new figures arrive later; until then the row still shows the old size.
    waitUntil([&] { return text(QStringLiteral("streamCacheSize")) == QStringLiteral("Zéro Ko"); },
              "reloaded");
    EXPECT_TRUE(isEmptyFolder(cache));
    EXPECT_FALSE(enabled(QStringLiteral("clearStreamCache")));
}

TEST_F(StorageSettingsTest, TheSessionEndingUnderTheDialogLeavesOnlyTheSignInTextAndItsButtonOnlyStops) {
    openPage();
    // A copy of the path, still usable once the session that gave it has gone.
    const fs::path cache = model->session()->storage().streamCacheDirectory();
    fill(cache / "t0.asset-t0.flac", 3000);
    reloadPage();
    click(QStringLiteral("clearStreamCache"));

    // Ends the session while the confirmation is still open, so its button will be clicked with no
    // storage left to empty.
    model->teardownSession();
    waitUntil([&] { return !page->hasUsage(); }, "the figures go with the account");
    settle();
    EXPECT_TRUE(shown(QStringLiteral("storageSignIn")));
    EXPECT_EQ(text(QStringLiteral("storageSignIn")),
              QStringLiteral("Connectez-vous pour gérer le stockage."));
    EXPECT_FALSE(shown(QStringLiteral("storageSections")));

    const int stops = playerStops();
    // The player does not depend on the session, so it is stopped all the same; the file must
    // stay.
    click(QStringLiteral("confirmationAction"));
    EXPECT_GT(playerStops(), stops);
    EXPECT_TRUE(fs::exists(cache / "t0.asset-t0.flac")) << "no session: nothing is emptied";
}

TEST_F(StorageSettingsTest, ArtworkIsEmptiedAtOnceAndOnlyOnline) {
    openPage();
    StorageManager& storage = model->session()->storage();
    fill(storage.artworkDirectory() / "cover-1.jpg", 1500);
    // Ten bytes in the other cache keep its button enabled, so the offline check below shows that
    // only the artwork depends on the connection.
    fill(storage.streamCacheDirectory() / "t0.asset-t0.flac", 10);
    reloadPage();
    EXPECT_EQ(text(QStringLiteral("artworkSize")), byteCountText(1500));
    EXPECT_TRUE(enabled(QStringLiteral("clearArtwork")));

    model->connectivity().setForcedOffline(true);
    // The change of state is waited for, and the page then gets time to update its buttons.
    waitUntil([&] { return !model->isOnline(); }, "offline");
    settle();
    EXPECT_FALSE(enabled(QStringLiteral("clearArtwork"))) << "offline the artwork could not come back";
    EXPECT_TRUE(enabled(QStringLiteral("clearStreamCache")));

    model->connectivity().setForcedOffline(false);
    waitUntil([&] { return model->isOnline(); }, "online");
    settle();
    // The baseline for the last check: unlike the stream cache, emptying the artwork must not
    // touch playback.
    const int stops = playerStops();
    click(QStringLiteral("clearArtwork"));
    EXPECT_FALSE(shown(QStringLiteral("clearStreamCacheDialog"))) << "no confirmation";
    waitUntil([&] { return text(QStringLiteral("artworkSize")) == QStringLiteral("Zéro Ko"); }, "reloaded");
    // The folder itself stays; only its contents go.
    EXPECT_TRUE(isEmptyFolder(storage.artworkDirectory()));
    EXPECT_EQ(playerStops(), stops) << "playback goes on";
    EXPECT_FALSE(enabled(QStringLiteral("clearArtwork")));
}

using SignedOutStorageSettingsTest = StorageSettingsOver<test::ViewFixture>;

TEST_F(SignedOutStorageSettingsTest, WithoutASessionOnlyTheSignInTextShows) {
    // The view model must exist without a session too, or the assertion in `openPage` fails.
    openPage();
    EXPECT_TRUE(shown(QStringLiteral("storageSignIn")));
    EXPECT_FALSE(shown(QStringLiteral("storageSections")));
}

// The library's move, driven through the page's view model over the real model.
class StorageMoveTest : public test::ViewsOver<test::SyncedSessionModel> {
protected:
    // The view model goes first, while the context it was given by pointer still exists.
    ~StorageMoveTest() override { page.reset(); }

    // The bridge has to be in place before the page is shown, because showing it posts the first
    // load. Without an argument the view model keeps its own bridge.
    void showPage(std::unique_ptr<StoreBridge> bridge = {}) {
        page = std::make_unique<StorageSettingsVM>();
        if (bridge) {
            page->useBridge(std::move(bridge));
        }
        page->setContext(&context);
        page->setShown(true);
    }
    // A finished download of `id` with its file of `size` bytes in the library folder.
    void downloaded(const std::string& id, std::size_t size) {
        // The store gets the path relative to the library folder, which lets the entry stay valid
        // after a move.
        const std::string relative = id + ".flac";
        fill(model->session()->storage().root() / relative, size);
        store().enqueueDownloads(std::vector<std::string>{id});
        // The size matches the file written above, so the store and the disk agree on the
        // download.
        store().completeDownload(id, relative, "asset-" + id, std::nullopt, std::int64_t(size));
    }
    QList<QString> toastTexts() const {
        QList<QString> texts;
        for (const Toast& toast : model->toasts()) {
            texts.append(toast.text);
        }
        return texts;
    }

    std::unique_ptr<StorageSettingsVM> page;
};

TEST_F(StorageMoveTest, AMoveToAnotherFileSystemShowsItsProgressThenTheNewFolder) {
    // A mount of its own makes this a different file system, where a plain rename cannot work and
    // the files have to be copied. 256 << 20 is 268435456, far more than the two files need.
    const test::TmpfsMount disk(folder / "Disk", 256 << 20);
    ASSERT_TRUE(disk.isMounted()) << disk.failure();
    downloaded("t0", 300'000);
    downloaded("t1", 200'000);
    showPage();
    waitUntil([&] { return page->hasUsage(); }, "the first load");
    // Makes sure the button was enabled before the move, so that its state during the move means
    // something.
    ASSERT_TRUE(page->canChangeFolder());

    struct Seen {
        bool moving;
        bool canChange;
        QString text;
    };
    std::vector<Seen> seen;
    // The state is noted at each signal, because the steps in between can pass too quickly for a
    // wait to catch them.
    QObject::connect(page.get(), &StorageSettingsVM::moveChanged, [&] {
        seen.push_back({page->moving(), page->canChangeFolder(), page->progressText()});
    });
    page->moveTo(QUrl::fromLocalFile(QString::fromStdString((folder / "Disk").string())));
    // The progress ending is not enough: the page must also have loaded again and show the new
    // location.
    waitUntil([&] { return !model->moveProgress() && page->location().endsWith("/Disk"); },
              "moved and shown");

    EXPECT_EQ(toastTexts(), QList<QString>{QStringLiteral("Bibliothèque déplacée.")});
    EXPECT_EQ(model->session()->storage().root(), folder / "Disk")
        << "an empty folder takes the library itself";
    EXPECT_TRUE(fs::exists(folder / "Disk" / "t0.flac"));
    EXPECT_TRUE(fs::exists(folder / "Disk" / "t1.flac"));
    // Fatal, because `front` on an empty list is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().text, QStringLiteral("Déplacement… 0 %"));
    EXPECT_TRUE(std::ranges::any_of(
        seen, [](const Seen& at) { return at.text == QStringLiteral("Déplacement… 100 %"); }));
    for (const Seen& at : seen) {
        // A button still disabled just after the move is allowed; enabled while moving is not.
        EXPECT_FALSE(at.moving && at.canChange) << "the button is disabled during the move";
    }
    EXPECT_FALSE(page->moving());
    EXPECT_TRUE(page->canChangeFolder());
}

TEST_F(StorageMoveTest, AFolderHoldingFilesGetsTheLibraryInASubfolder) {
    downloaded("t0", 1000);
    // One hidden file is enough for the folder to count as in use, so the library goes into a
    // subfolder instead of mixing with what is there.
    fill(folder / "Chosen" / ".hidden", 1);
    showPage();
    waitUntil([&] { return page->hasUsage(); }, "the first load");
    page->moveTo(QUrl::fromLocalFile(QString::fromStdString((folder / "Chosen").string())));
    waitUntil([&] { return !model->moveProgress() && page->location().endsWith("/Chosen/Lyrelle"); },
              "moved");
    EXPECT_TRUE(fs::exists(folder / "Chosen" / "Lyrelle" / "t0.flac"));
}

TEST_F(StorageMoveTest, AMoveRefusedForWantOfRoomSaysWhyAndLeavesTheLibrary) {
    // 1 << 20 is 1048576, far above the 2000 bytes of the track, so the refusal cannot rest on
    // that file's size alone.
    const test::TmpfsMount disk(folder / "Small", 1 << 20);
    ASSERT_TRUE(disk.isMounted()) << disk.failure();
    downloaded("t0", 2000);
    showPage();
    waitUntil([&] { return page->hasUsage(); }, "the first load");
    const QString before = page->location();
    const fs::path root = model->session()->storage().root();

    page->moveTo(QUrl::fromLocalFile(QString::fromStdString((folder / "Small").string())));
    // A refusal leaves no new location to wait for; the message is the sign that the attempt is
    // over.
    waitUntil([&] { return !model->moveProgress() && !model->toasts().isEmpty(); }, "refused");
    ASSERT_EQ(model->toasts().size(), 1);
    const Toast& toast = model->toasts().front();
    EXPECT_TRUE(toast.isError);
    // Only the start and end are fixed, as the amounts between them depend on the disk.
    EXPECT_TRUE(toast.text.startsWith(QStringLiteral("Espace insuffisant : "))) << toast.text.toStdString();
    EXPECT_TRUE(toast.text.endsWith(QStringLiteral(" libres."))) << toast.text.toStdString();
    EXPECT_EQ(model->session()->storage().root(), root);
    EXPECT_TRUE(fs::exists(root / "t0.flac"));
    // The refusal must come before anything is written to the target.
    EXPECT_TRUE(isEmptyFolder(folder / "Small"));
    // Gives a late load time to arrive, so a wrong change of location would show in the next
    // check.
    settle();
    EXPECT_EQ(page->location(), before);
    EXPECT_TRUE(page->canChangeFolder());
}

TEST_F(StorageMoveTest, AnOlderLoadThatAnswersLateIsDropped) {
    // Reads run and deliver when the test says, in the order it says.
    class LateBridge final : public StoreBridge {
    public:
        explicit LateBridge(LibraryStore& store) : store_(store) {}
        // Keeps the read without running it and ignores the stop token, so a read the page has
        // given up on can still be answered.
        void post(std::stop_token, Read read) override { held.push_back(std::move(read)); }
        // Runs the read against the store and returns its delivery. The page sees nothing until
        // the caller invokes that, so measuring and answering can be set apart.
        Delivery run(std::size_t index) { return held.at(index)(store_); }
        std::vector<Read> held;

    private:
        LibraryStore& store_;
    };
    auto owned = std::make_unique<LateBridge>(store());
    // Taken before the pointer moves into the page, which owns the bridge from then on.
    LateBridge& bridge = *owned;
    showPage(std::move(owned));
    ASSERT_EQ(bridge.held.size(), 1u);
    // The result is held back, with the cache still without the file.
    const StoreBridge::Delivery older = bridge.run(0); // measures before the file below

    fill(model->session()->storage().streamCacheDirectory() / "t0.asset-t0.flac", 3000);
    page->reload();
    ASSERT_EQ(bridge.held.size(), 2u);
    // Runs the second read and delivers it at once, ahead of the first.
    bridge.run(1)();
    EXPECT_EQ(page->streamCacheText(), byteCountText(3000));
    // Applied, it would put back the figure from before the 3000 bytes were written.
    older();
    EXPECT_EQ(page->streamCacheText(), byteCountText(3000)) << "the older load is dropped";
}

} // namespace
} // namespace lyrelle
