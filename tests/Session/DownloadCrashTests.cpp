#include "Library/LibraryStore.hpp"
#include "ServerDouble/StreamRoute.hpp"
#include "Session/SessionWorld.hpp"
#include "Storage/DownloadEventReading.hpp"
#include "Storage/DownloadManager.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TableRows.hpp"
#include "Support/TestPrograms.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using test::Rows;
using test::tableRows;

// A session process killed with SIGKILL at a step of t1's download, then Ann's next session in this
// process over the same folders. t1 is track 1 "Sea" of "Blue" by Ann, served on "stream/t1".
class LibrarySessionCrashTest : public ::testing::Test, protected test::SessionWorld {
protected:
    LibrarySessionCrashTest() {
        fs::create_directories(accountFolder());
        LibraryStore store(databasePath());
        store.transaction([&](SQLiteConnection& db) {
            test::CatalogueWriter writer(db);
            writer.add(test::ArtistRow{"ar", "Ann"});
            writer.add(test::AlbumRow{.id = "al", .title = "Blue", .artistID = "ar"});
            writer.add(test::TrackRow{.id = "t1",
                                      .title = "Sea",
                                      .trackNo = 1,
                                      .artistID = "ar",
                                      .albumID = "al",
                                      .assetID = "a1",
                                      .sizeBytes = std::int64_t(bytes.size())});
        });
    }

    // Runs the child in `mode` until it is ready, then kills it.
    void crashAt(const std::string& mode) {
        test::ChildProcess child(
            test::downloadChildProgram(),
            {mode, server.baseURL(), options.dataDirectory.string(), options.musicFolder.string()});
        ASSERT_TRUE(child.waitForOutput("ready\n")) << child.output();
        child.signal(SIGKILL);
        ASSERT_TRUE(child.wait().has_value());
    }

    // "state|path|error" of the downloads rows, from the session's store once it is open.
    Rows downloads() {
        const std::string rows =
            "SELECT state || '|' || coalesce(rel_path, '') || '|' || coalesce(error, '') "
            "FROM downloads";
        if (session) {
            return tableRows(session->store(), rows);
        }
        LibraryStore store(databasePath());
        return tableRows(store, rows);
    }

    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::ranges::sort(found);
        return found;
    }

    // Starts the next session's downloads and waits until t1 is done.
    void downloadInNextSession() {
        open();
        auto events = session->downloads().events();
        session->downloads().start();
        test::awaitEvent(events, DownloadEvent::Kind::finished);
    }

    const std::string bytes = std::string(4000, 'b');
    test::StreamRoute route{server, "/api/v1/stream/", "t1", bytes, "\"a1\""};
};

// The back-off of a killed process is over: its row goes back to the queue at the next start.
TEST_F(LibrarySessionCrashTest, ADownloadWaitingOutABackOffIsQueuedAgainAfterACrash) {
    route.once({.status = 500});
    crashAt("backoff");
    ASSERT_EQ(downloads(), (Rows{"paused||Le serveur a répondu 500."}));

    downloadInNextSession();

    EXPECT_EQ(downloads(), (Rows{"done|Ann/Blue/01 Sea.flac|"}));
}

// Killed between filing the file and marking its row: the next run files its copy over the first.
TEST_F(LibrarySessionCrashTest, AFileInstalledByAKilledProcessIsReplacedNotDuplicated) {
    crashAt("install");
    ASSERT_EQ(names(defaultRoot() / "Ann/Blue"), std::vector<std::string>{"01 Sea.flac"});
    ASSERT_EQ(downloads(), (Rows{"downloading|Ann/Blue/01 Sea.flac|"}));

    downloadInNextSession();

    EXPECT_EQ(names(defaultRoot() / "Ann/Blue"), std::vector<std::string>{"01 Sea.flac"});
    EXPECT_EQ(downloads(), (Rows{"done|Ann/Blue/01 Sea.flac|"}));
}

// Killed as it removes t1's download, just before its file goes and just after: the store never
// forgets a file still on disk, which a later download would file a second copy beside. A row left
// without its file is downloaded again to the same place.
TEST_F(LibrarySessionCrashTest, ADownloadKilledWhileItIsRemovedLeavesNoFileUnknown) {
    open();
    auto events = session->downloads().events();
    session->downloads().start();
    session->enqueueDownloads(std::vector<std::string>{"t1"});
    test::awaitEvent(events, DownloadEvent::Kind::finished);
    session->close();
    session.reset();
    const fs::path album = defaultRoot() / "Ann/Blue";

    crashAt("remove-before");
    EXPECT_EQ(downloads(), (Rows{"done|Ann/Blue/01 Sea.flac|"}));
    EXPECT_EQ(names(album), std::vector<std::string>{"01 Sea.flac"});

    crashAt("remove-after");
    EXPECT_EQ(downloads(), (Rows{"done|Ann/Blue/01 Sea.flac|"}));
    EXPECT_FALSE(fs::exists(album / "01 Sea.flac"));

    downloadInNextSession();
    EXPECT_EQ(names(album), std::vector<std::string>{"01 Sea.flac"});
    EXPECT_EQ(downloads(), (Rows{"done|Ann/Blue/01 Sea.flac|"}));
}

} // namespace
} // namespace lyrelle
