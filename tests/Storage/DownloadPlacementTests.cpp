/*
 * Checks how StorageManager names downloads and moves, finds, deletes and hashes them on disk. The
 * naming functions are static and are run through tables of input and expected text, without
 * touching a disk. The placement tests share the fixture's storage, root and base folders and call
 * prepareRoot first, because installing and removing are refused without a prepared, marked root.
 * They then write plain files, make one or a few storage calls and compare the folder listing or
 * file contents. Where a refusal is expected, errorThrownBy is given a different StorageError from
 * the expected one, so the two cannot be confused.
 */
#include "Library/PathGuard.hpp"
#include "Storage/StorageError.hpp"
#include "StorageFixture.hpp"
#include "Support/ErrorThrownBy.hpp"

#include <array>
#include <openssl/evp.h>
#include <system_error>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using DownloadPlacement = test::StorageFixture;

// Fills in all that naming reads, with different track and album artists, so that a row's expected
// path shows which of the two was used.
Track seaTrack() {
    return Track{.id = "t1",
                 .title = "Sea",
                 .trackNo = 3,
                 .discNo = 1,
                 .year = 2001,
                 .codec = "flac",
                 .container = "flac",
                 .artistName = "Bob",
                 .albumTitle = "Blue",
                 .albumArtistName = "Ann"};
}

// Edits a fresh copy, so a table row states only how it differs from the base track and no row
// affects another.
template <class Edit> Track sea(Edit edit) {
    Track track = seaTrack();
    edit(track);
    return track;
}

TEST(DownloadNaming, RelativePathTable) {
    // The album is 120 characters long. A cut at 110, the length the long title below is cut to,
    // ends on the space at position 110, which must go as well: 109 x remain before the year is
    // added.
    const std::string longAlbum = std::string(109, 'x') + " " + std::string(10, 'y');
    const std::string longTitle = std::string(120, 'z');
    // A track with nothing but an id shows the fallbacks together: the two French placeholder
    // folder names, the id in place of the title, and ".bin" where neither codec nor container is
    // known. An empty album artist falls back to the track artist before the placeholder is used.
    const struct {
        Track track;
        bool multiDisc;
        std::string expected;
    } rows[] = {
        {seaTrack(), false, "Ann/Blue (2001)/03 Sea.flac"},
        {seaTrack(), true, "Ann/Blue (2001)/1-03 Sea.flac"},
        {Track{.id = "t9"}, false, "Artiste inconnu/Album inconnu/t9.bin"},
        {sea([](Track& t) { t.albumArtistName = ""; }), false, "Bob/Blue (2001)/03 Sea.flac"},
        {sea([](Track& t) { t.albumArtistName = t.artistName = ""; }), false,
         "Artiste inconnu/Blue (2001)/03 Sea.flac"},
        {sea([](Track& t) { t.year.reset(); }), false, "Ann/Blue/03 Sea.flac"},
        {sea([](Track& t) {
             // An album title that already ends in its own year in brackets does not get it a
             // second time. The next row has another year, which is added after the one in the
             // title.
             t.albumTitle = "Live (1999)";
             t.year = 1999;
         }),
         false, "Ann/Live (1999)/03 Sea.flac"},
        {sea([](Track& t) {
             t.albumTitle = "Live (1999)";
             t.year = 2000;
         }),
         false, "Ann/Live (1999) (2000)/03 Sea.flac"},
        {sea([&](Track& t) { t.albumTitle = longAlbum; }), false,
         "Ann/" + std::string(109, 'x') + " (2001)/03 Sea.flac"},
        {sea([](Track& t) {
             // A disc number above one puts the disc in the name even though multiDisc is false.
             // Disc 1 is shown only when multiDisc is true, as in "1-07" against "07" below.
             t.discNo = 2;
             t.trackNo = 7;
         }),
         false, "Ann/Blue (2001)/2-07 Sea.flac"},
        {sea([](Track& t) { t.trackNo = 7; }), true, "Ann/Blue (2001)/1-07 Sea.flac"},
        {sea([](Track& t) { t.trackNo = 7; }), false, "Ann/Blue (2001)/07 Sea.flac"},
        {sea([](Track& t) { t.trackNo = 123; }), false, "Ann/Blue (2001)/123 Sea.flac"},
        {sea([](Track& t) {
             // Without a track number the name is the title alone, so these rows show the title's
             // clean-up by itself. A slash would otherwise start a new folder.
             t.trackNo.reset();
             t.title = "a/b:c";
         }),
         false, "Ann/Blue (2001)/a-b-c.flac"},
        {sea([](Track& t) {
             t.trackNo.reset();
             t.title = "...x";
         }),
         false, "Ann/Blue (2001)/x.flac"},
        {sea([](Track& t) {
             // Leading dots are dropped, which leaves nothing of this title, so the id takes its
             // place.
             t.trackNo.reset();
             t.title = "....";
         }),
         false, "Ann/Blue (2001)/t1.flac"},
        {sea([&](Track& t) {
             t.trackNo.reset();
             t.title = longTitle;
         }),
         false, "Ann/Blue (2001)/" + std::string(110, 'z') + ".flac"},
        {sea([](Track& t) {
             // Folder names follow the same rules as titles: the slash becomes a dash and the
             // leading dot goes, so the album folder is not hidden.
             t.albumArtistName = "AC/DC";
             t.albumTitle = ".hidden";
         }),
         false, "AC-DC/hidden (2001)/03 Sea.flac"},
        // A server id that names the file is made safe like every id in a file name.
        {sea([](Track& t) {
             t.trackNo.reset();
             t.title = "";
             // An id is escaped where a title gets dashes. The first dot becomes %2E and both
             // slashes %2F, while the other dots stay as they are.
             t.id = "../../etc";
         }),
         false, "Ann/Blue (2001)/%2E.%2F..%2Fetc.flac"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(StorageManager::relativePath(row.track, row.multiDisc), row.expected) << row.expected;
    }
}

// The codec decides where it is enough, so mp3 in an mp4 container stays "mp3". For aac, DSD and
// pcm the container decides, and the MIME type helps only when both leave the question open. Codec
// and container match in upper or lower case, but the MIME type must be lower case: "AUDIO/FLAC"
// gives "bin".
TEST(DownloadNaming, FileExtensionTable) {
    const struct {
        std::string codec;
        std::string container;
        std::optional<std::string> mime;
        std::string expected;
    } rows[] = {
        {"FLAC", "", std::nullopt, "flac"},     {"mp3", "mp4", std::nullopt, "mp3"},
        {"ALAC", "mp4", std::nullopt, "m4a"},   {"aac", "AAC", std::nullopt, "aac"},
        {"aac", "mp4", std::nullopt, "m4a"},    {"vorbis", "ogg", std::nullopt, "ogg"},
        {"Opus", "webm", std::nullopt, "ogg"},  {"DSD64", "DFF", std::nullopt, "dff"},
        {"dsd128", "dsf", std::nullopt, "dsf"}, {"pcm", "WAV", std::nullopt, "wav"},
        {"pcm", "aiff", std::nullopt, "aiff"},  {"pcm", "MOV", std::nullopt, "m4a"},
        {"pcm", "caf", "audio/flac", "flac"},   {"pcm", "caf", "AUDIO/FLAC", "bin"},
        {"pcm", "caf", std::nullopt, "bin"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(StorageManager::fileExtension(row.codec, row.container, row.mime), row.expected)
            << row.codec << " " << row.container;
    }
}

// The name is track, asset and "part" joined by dots, with "na" in place of an absent asset.
TEST_F(DownloadPlacement, PartialFilesStayOneNameInsideThePartialFolder) {
    const fs::path partial = root / ".lyrelle" / "partial";
    EXPECT_EQ(storage.partialFileURL("t1", "a9"), partial / "t1.a9.part");
    EXPECT_EQ(storage.partialFileURL("t1", std::nullopt), partial / "t1.na.part");

    // Each pair holds separators or dots that would change the folder if they were joined as they
    // are. Comparing the parent folder also catches an id that stays inside but opens a subfolder.
    const std::pair<std::string, std::string> hostile[] = {
        {"../../x", "a9"}, {"t1", "../b"}, {"..", ".."}, {"a/b", "/"}};
    for (const auto& [track, asset] : hostile) {
        const auto url = storage.partialFileURL(track, asset);
        ASSERT_TRUE(url) << track << " " << asset;
        EXPECT_EQ(url->parent_path(), partial) << *url;
        EXPECT_TRUE(PathGuard::isInside(*url, partial)) << *url;
    }

    // Ids that cannot name a file leave the track without an asset to download.
    EXPECT_EQ(storage.partialFileURL("", "a9"), std::nullopt);
    // An empty asset id is refused, unlike an absent one, which is named "na".
    EXPECT_EQ(storage.partialFileURL("t1", ""), std::nullopt);
    // 300 characters exceed the 255 bytes that common file systems allow for one name.
    EXPECT_EQ(storage.partialFileURL(std::string(300, 't'), "a9"), std::nullopt);
}

// Every partial of track "12" of a one-segment asset id goes; "12.a.b.part" is also track "12.a"'s
// partial of asset "b", and goes only when named by an asset of track "12".
TEST_F(DownloadPlacement, RemovePartialsTakesOnlyTheTracksOwnFiles) {
    storage.prepareRoot();
    const fs::path partial = storage.partialDirectory();
    // Writes back the eight names, since the removals below take some of them. Besides the track's
    // own partials there are near misses: a longer or prefixed track id, another extension and an
    // empty asset segment.
    const auto reset = [&] {
        for (const char* name : {"12.a.part", "12.b.part", "12.na.part", "12.a.b.part", "12..part",
                                 "12.a.partial", "123.a.part", "x12.a.part"}) {
            writeFile(partial / name, "x");
        }
    };
    reset();
    writeFile(root / "12.a.part", "outside the partial folder");

    // Ids that cannot name a partial match nothing, so all eight files are still there.
    storage.removePartials("..", {"..", "a"});
    storage.removePartials("", {"a"});
    EXPECT_EQ(names(partial).size(), 8u);
    // The third argument is the asset to keep: "12.a.part" and "12.na.part" go, "12.b.part" stays.
    // The same name directly under the root stays too, as only the partial folder is searched.
    storage.removePartials("12", {}, "b");
    EXPECT_EQ(names(partial), (std::vector<std::string>{"12..part", "12.a.b.part", "12.a.partial",
                                                        "12.b.part", "123.a.part", "x12.a.part"}));
    EXPECT_TRUE(fs::exists(root / "12.a.part"));

    reset();
    // With "a.b" named as an asset of track 12, "12.a.b.part" goes along with the one-segment
    // partials.
    storage.removePartials("12", {"a.b"});
    EXPECT_EQ(names(partial),
              (std::vector<std::string>{"12..part", "12.a.partial", "123.a.part", "x12.a.part"}));
}

TEST_F(DownloadPlacement, RemovePartialsNeedsTheMarker) {
    storage.prepareRoot();
    writeFile(storage.partialDirectory() / "12.a.part", "x");
    fs::remove(marker());

    // Without the marker the call does nothing and does not throw, unlike removeDownloadedFile,
    // which reports notManaged.
    storage.removePartials("12", {"a"});

    EXPECT_TRUE(fs::exists(storage.partialDirectory() / "12.a.part"));
}

TEST_F(DownloadPlacement, InstallMovesThePartialOverAnExistingFile) {
    storage.prepareRoot();
    const fs::path partial = *storage.partialFileURL("t1", "a9");
    writeFile(partial, "new");
    writeFile(root / "Ann" / "Blue (2001)" / "03 Sea.flac", "old");

    storage.installDownload(partial, "Ann/Blue (2001)/03 Sea.flac");

    EXPECT_EQ(fileText(root / "Ann" / "Blue (2001)" / "03 Sea.flac"), "new");
    EXPECT_FALSE(fs::exists(partial));
}

TEST_F(DownloadPlacement, InstallCreatesFoldersAndTakesPathsAsRelative) {
    storage.prepareRoot();
    const fs::path partial = storage.partialDirectory() / "t1.a9.part";
    // A leading slash does not make the path absolute, and ".." is resolved before the check:
    // "Ann/../z.flac" ends directly under the root and is accepted.
    const struct {
        std::string relativePath;
        fs::path expected;
    } rows[] = {
        {"Ann/Blue/03 Sea.flac", root / "Ann" / "Blue" / "03 Sea.flac"},
        {"x.flac", root / "x.flac"},
        {"/Ann/y.flac", root / "Ann" / "y.flac"},
        {"Ann/../z.flac", root / "z.flac"},
    };
    for (const auto& row : rows) {
        // Installing moves the partial away, so each round writes it again, with the path as
        // content to tell the rounds apart.
        writeFile(partial, row.relativePath);
        storage.installDownload(partial, row.relativePath);
        EXPECT_EQ(fileText(row.expected), row.relativePath);
    }
}

TEST_F(DownloadPlacement, InstallRefusalsMoveNothing) {
    const fs::path partial = storage.partialDirectory() / "t1.a9.part";
    writeFile(partial, "bytes");
    // Before prepareRoot has run, install reports the root as unavailable and not as unmanaged.
    EXPECT_EQ(test::errorThrownBy<StorageError>([&] { storage.installDownload(partial, "Ann/x.flac"); },
                                                StorageError::notManaged()),
              StorageError::rootUnavailable());

    storage.prepareRoot();
    fs::create_directories(base / "elsewhere");
    fs::create_directory_symlink(base / "elsewhere", root / "Linked");
    // The first two climb above the root, "Linked" leaves it through the symlink although its text
    // looks harmless, and the last two resolve to the root itself, which is no file.
    for (const char* relativePath : {"../x.flac", "../../Lyrelle/x.flac", "Linked/x.flac", "Ann/..", ""}) {
        EXPECT_EQ(test::errorThrownBy<StorageError>([&] { storage.installDownload(partial, relativePath); },
                                                    StorageError::rootUnavailable()),
                  StorageError::notManaged())
            << relativePath;
    }
    // One partial serves for every refusal above, so it must outlast them all with its bytes
    // unchanged.
    EXPECT_EQ(fileText(partial), "bytes");
    EXPECT_FALSE(fs::exists(root.parent_path() / "x.flac"));
    EXPECT_TRUE(fs::is_empty(base / "elsewhere"));
}

TEST_F(DownloadPlacement, AFailedInstallIsThrownAndKeepsTheTarget) {
    storage.prepareRoot();
    writeFile(root / "Ann" / "x.flac", "old");

    // The source does not exist. If the target were deleted ahead of the move, this failure would
    // lose the old file.
    EXPECT_THROW(storage.installDownload(storage.partialDirectory() / "missing.part", "Ann/x.flac"),
                 std::system_error);

    EXPECT_EQ(fileText(root / "Ann" / "x.flac"), "old");
}

TEST_F(DownloadPlacement, RemovingTheLastTrackPrunesFoldersLeftWithCoverAndDSStore) {
    storage.prepareRoot();
    writeFile(root / "Ann" / "Blue" / "03 Sea.flac", "x");
    writeFile(root / "Ann" / "Blue" / "cover.jpg", "jpeg");
    writeFile(root / "Ann" / "Blue" / ".DS_Store", "");
    writeFile(root / "Ann" / ".DS_Store", "");
    writeFile(root / "Bob" / "Red" / "01 Fire.flac", "x");
    writeFile(root / "Bob" / "Red" / "02 Ice.flac", "x");
    writeFile(root / "Bob" / "Gold" / "01 Sun.flac", "x");
    writeFile(root / "Bob" / "Gold" / "cover.jpg", "jpeg");

    // Blue is left with a cover and .DS_Store, so it goes, and then Ann, which holds only
    // .DS_Store. Gold goes in the same way, but Red still has a track and so keeps Bob as well.
    // Pruning stops at the root.
    storage.removeDownloadedFile("Ann/Blue/03 Sea.flac");
    storage.removeDownloadedFile("Bob/Red/01 Fire.flac");
    storage.removeDownloadedFile("Bob/Gold/01 Sun.flac");

    EXPECT_EQ(names(root), (std::vector<std::string>{".lyrelle", "Bob"}));
    EXPECT_EQ(names(root / "Bob"), (std::vector<std::string>{"Red"}));
    EXPECT_EQ(names(root / "Bob" / "Red"), (std::vector<std::string>{"02 Ice.flac"}));
}

TEST_F(DownloadPlacement, RemovingAMissingFileStillPrunes) {
    storage.prepareRoot();
    writeFile(root / "Ann" / "Blue" / "cover.jpg", "jpeg");
    writeFile(root / "Ann" / "notes.txt", "the user's own");

    // The file is already gone, which is no error. Blue holds only a cover and is pruned, while
    // notes.txt keeps Ann.
    storage.removeDownloadedFile("Ann/Blue/03 Sea.flac");

    EXPECT_EQ(names(root / "Ann"), (std::vector<std::string>{"notes.txt"}));
}

TEST_F(DownloadPlacement, RemovingRefusesUnmountedUnmarkedAndOutsidePaths) {
    storage.prepareRoot();
    writeFile(root / "Ann" / "x.flac", "x");
    writeFile(root.parent_path() / "outside.flac", "x");

    EXPECT_EQ(test::errorThrownBy<StorageError>([&] { storage.removeDownloadedFile("../outside.flac"); },
                                                StorageError::rootUnavailable()),
              StorageError::notManaged());
    EXPECT_TRUE(fs::exists(root.parent_path() / "outside.flac"));

    fs::remove(marker());
    EXPECT_EQ(test::errorThrownBy<StorageError>([&] { storage.removeDownloadedFile("Ann/x.flac"); },
                                                StorageError::rootUnavailable()),
              StorageError::notManaged());

    // The marker is already gone at this point, yet the answer changes from notManaged to
    // rootUnavailable: a missing root is reported ahead of a missing marker.
    fs::rename(root, base / "away");
    EXPECT_EQ(test::errorThrownBy<StorageError>([&] { storage.removeDownloadedFile("Ann/x.flac"); },
                                                StorageError::notManaged()),
              StorageError::rootUnavailable());
    EXPECT_TRUE(fs::exists(base / "away" / "Ann" / "x.flac"));
}

TEST_F(DownloadPlacement, RemovingAFolderWithContentIsThrownAndPrunesNothing) {
    storage.prepareRoot();
    writeFile(root / "Ann" / "Blue" / "03 Sea.flac", "x");

    // The path names a folder that still holds a track. Deleting recursively would take the track
    // with it, so the call has to fail.
    EXPECT_THROW(storage.removeDownloadedFile("Ann/Blue"), std::system_error);

    EXPECT_TRUE(fs::exists(root / "Ann" / "Blue" / "03 Sea.flac"));
}

TEST_F(DownloadPlacement, LocalFileNeedsADoneDownloadWithItsFile) {
    storage.prepareRoot();
    writeFile(root / "Ann" / "x.flac", "x");
    const auto downloaded = [](std::optional<DownloadState> state, std::optional<std::string> path) {
        return Track{.id = "t1", .downloadState = state, .localRelativePath = std::move(path)};
    };

    // Only this call meets the three conditions: state done, a path, and a file at that path. Each
    // call below breaks one of them.
    EXPECT_EQ(storage.localFileURL(downloaded(DownloadState::done, "Ann/x.flac")), root / "Ann" / "x.flac");
    EXPECT_EQ(storage.localFileURL(downloaded(DownloadState::done, "Ann/gone.flac")), std::nullopt);
    EXPECT_EQ(storage.localFileURL(downloaded(DownloadState::queued, "Ann/x.flac")), std::nullopt);
    EXPECT_EQ(storage.localFileURL(downloaded(DownloadState::done, std::nullopt)), std::nullopt);
    EXPECT_EQ(storage.localFileURL(downloaded(std::nullopt, "Ann/x.flac")), std::nullopt);
}

// Hashes the bytes in a single call, as a reference that does not depend on how sha256Hex reads a
// file in parts.
std::string oneShotSha256(const std::string& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    std::string hex;
    // Runs to the reported length, 32 bytes for SHA-256, because the buffer is sized for the
    // longest digest. The high four bits come first, so 0xe3 gives "e3".
    for (unsigned int i = 0; i < length; ++i) {
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 0x0f];
    }
    return hex;
}

TEST_F(DownloadPlacement, Sha256HexReadsWholeFiles) {
    std::string mebibyte(1024 * 1024, '\0');
    for (std::size_t i = 0; i < mebibyte.size(); ++i) {
        // i * 7 alone repeats every 256 bytes. The second term shifts the pattern, so neighbouring
        // blocks of a power-of-two size differ and a block skipped or read twice changes the
        // digest.
        mebibyte[i] = static_cast<char>(i * 7 + i / 251);
    }
    writeFile(base / "empty", "");
    writeFile(base / "one", mebibyte);

    EXPECT_EQ(StorageManager::sha256Hex(base / "empty"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(StorageManager::sha256Hex(base / "one"), oneShotSha256(mebibyte));
    EXPECT_THROW(StorageManager::sha256Hex(base / "missing"), std::system_error);
}

TEST_F(DownloadPlacement, FreeSpaceIsAskedOfTheNearestExistingFolder) {
    // None of the three folders exists yet, so the question goes up to base, the nearest one that
    // does.
    EXPECT_EQ(storage.volumeFreeSpace(base / "Music" / "New" / "Deep"), 5'000'000'000);
    EXPECT_EQ(volumes.askedForSpace().back(), base);

    // A volume that gives no figure counts as having no free space, not as unlimited.
    volumes.mount(base, {.availableBytes = std::nullopt});
    EXPECT_EQ(storage.volumeFreeSpace(base / "Music"), 0);
}

} // namespace
} // namespace lyrelle
