/*
 * Checks which file nowPlayingArtwork offers for a track: the opened file's own picture written
 * into the spool folder, a cached artwork file, or none. The fixture puts files straight into an
 * ArtworkStore's folder, and the tests compare the returned path or read the image back.
 */
#include "Model/NowPlayingArtwork.hpp"
#include "Server/APIClient.hpp"
#include "Server/Connectivity.hpp"
#include "Server/MemoryCredentialStore.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Support/FakePathMonitor.hpp"
#include "Support/TempDir.hpp"

#include <QImage>
#include <fstream>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;

// A single colour lets one pixel tell the pictures apart: red for the opened file, blue for the
// cache.
QImage filled(Qt::GlobalColor color) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

Track withArtwork(std::optional<std::string> artworkID) {
    Track track;
    // The id holds slashes, so it cannot serve unchanged as a file name: appended to the spool
    // folder it would land in subfolders, and the parent_path check would fail.
    track.id = "file:/music/a b.flac";
    track.artworkID = std::move(artworkID);
    return track;
}

// An artwork store whose folder holds, at size 320 only, a real image for "al1" and a broken file
// for "broken"; nothing is ever fetched.
class NowPlayingArtworkTest : public ::testing::Test {
protected:
    NowPlayingArtworkTest() {
        // Neither QImage::save nor ofstream creates missing folders, so this comes first.
        fs::create_directories(temp / "artwork");
        filled(Qt::blue).save(QString::fromStdString(store.fileURL("al1", 320)->string()), "JPEG");
        std::ofstream(*store.fileURL("broken", 320)) << "not an image";
    }

    std::optional<QImage> shown(const std::optional<fs::path>& file) {
        if (!file) {
            return std::nullopt;
        }
        return QImage(QString::fromStdString(file->string()));
    }

    // The order of these members matters: the store and spool paths derive from temp, the client
    // needs connectivity, and the store needs the client.
    test::TempDir temp;
    Connectivity connectivity{std::make_unique<test::FakePathMonitor>()};
    APIClient client{"http://127.0.0.1:9", std::make_unique<MemoryCredentialStore>(), connectivity};
    ArtworkStore store{client, temp / "artwork"};
    // Only named here, not created, so that its existence shows whether something was written.
    const fs::path spool = temp / "spool";
};

TEST_F(NowPlayingArtworkTest, AnOpenedFilesPictureWinsOverTheCachedArtwork) {
    const auto file = nowPlayingArtwork(withArtwork("al1"), filled(Qt::red), &store, spool);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->parent_path(), spool);
    EXPECT_EQ(shown(file)->pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(NowPlayingArtworkTest, OtherwiseTheNearestCachedSizeOrNothing) {
    struct Row {
        const char* name;
        std::optional<std::string> artworkID;
        bool withSession;
        bool shown;
    };
    const Row rows[] = {
        {"640 missing, 320 on disk", "al1", true, true},
        {"never downloaded", "al2", true, false},
        {"a file that is no image", "broken", true, false},
        {"no artwork id", std::nullopt, true, false},
        {"no session", "al1", false, false},
    };
    for (const Row& row : rows) {
        const auto file = nowPlayingArtwork(withArtwork(row.artworkID), std::nullopt,
                                            row.withSession ? &store : nullptr, spool);
        EXPECT_EQ(file.has_value(), row.shown) << row.name;
        if (file) {
            // The path is the store's own file, not a copy of it.
            EXPECT_EQ(*file, *store.fileURL("al1", 320)) << row.name;
        }
    }
    EXPECT_FALSE(fs::exists(spool)) << "nothing is written for catalogue tracks";
}

} // namespace
} // namespace lyrelle
