/*
 * Checks how a StorageManager lays out, claims and guards the folder holding one account's
 * library. Construction makes only the data folders; prepareRoot() then creates the library folder
 * and writes a JSON marker naming the account, and availability, installs, removals and moves
 * depend on that marker afterwards. The tests work on real files under the fixture's base folder,
 * and the fixture's clock fixes the time stamped into the marker. The last test covers
 * StorageError equality, which the error expectations here rely on.
 */
#include "Base/Json.hpp"
#include "Storage/StorageError.hpp"
#include "StorageFixture.hpp"
#include "Support/ErrorThrownBy.hpp"

#include <system_error>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using LibraryFolder = test::StorageFixture;

TEST_F(LibraryFolder, ConstructionMakesTheDataFoldersOnlyAndFixesTheirPaths) {
    EXPECT_TRUE(fs::is_directory(data / "artwork"));
    EXPECT_TRUE(fs::is_directory(data / "stream-cache"));
    // The library folder is left alone by construction, so it counts as unavailable until
    // prepareRoot() has made it and its marker.
    EXPECT_FALSE(fs::exists(root));
    EXPECT_FALSE(storage.isRootAvailable());

    EXPECT_EQ(storage.databaseURL(), data / "library.sqlite");
    EXPECT_EQ(storage.artworkDirectory(), data / "artwork");
    EXPECT_EQ(storage.streamCacheDirectory(), data / "stream-cache");
    EXPECT_EQ(storage.partialDirectory(), root / ".lyrelle" / "partial");
}

TEST_F(LibraryFolder, ConstructionIgnoresADataFolderThatCannotBeMade) {
    writeFile(base / "file", "x");
    // A regular file stands where a parent directory is needed, so the data folder cannot be
    // created. An exception leaving the constructor would fail the test, so returning quietly is
    // part of what is checked.
    const StorageManager blocked(base / "file" / "data", root, "nas_42", volumes, clock);
    EXPECT_FALSE(fs::exists(base / "file" / "data"));
}

TEST_F(LibraryFolder, PreparingAFreshFolderWritesThisAccountsMarker) {
    storage.prepareRoot();

    EXPECT_TRUE(fs::is_directory(root / ".lyrelle" / "partial"));
    EXPECT_TRUE(storage.isRootAvailable());
    const std::string text = fileText(marker());
    // Looks at the raw text because parsing discards the line breaks and the two-space indent.
    EXPECT_NE(text.find("\n  \"account\": \"nas_42\""), std::string::npos) << "pretty-printed: " << text;
    const Json written = Json::parse(text);
    EXPECT_EQ(written, Json({
                           {"account", "nas_42"},
                           {"app", "Lyrelle"},
                           {"created", "2024-05-01T08:30:00.123Z"},
                           {"note", "Les fichiers audio de ce dossier sont les originaux, non modifiés. Ce "
                                    "fichier indique seulement que Lyrelle gère ce dossier."},
                       }));
    // The full listing would also show any leftover from writing the marker.
    EXPECT_EQ(names(root / ".lyrelle"), (std::vector<std::string>{"library.json", "partial"}));
}

TEST_F(LibraryFolder, PreparingAgainKeepsTheFirstMarker) {
    storage.prepareRoot();
    const std::string first = fileText(marker());
    // Moves the time from 2024-05-01 08:30 to 2024-05-02 14:30, so a marker written again would
    // carry another "created" value and differ from the first.
    clock.advance(std::chrono::hours(30));

    storage.prepareRoot();

    EXPECT_EQ(fileText(marker()), first);
}

TEST_F(LibraryFolder, AnotherAccountsMarkerIsRefusedAndLeftAlone) {
    // Kept on one line, unlike the indented form prepareRoot() writes, so even a rewrite with the
    // same values would change the text compared below.
    const std::string foreign = R"({"account": "nas_7", "created": "2020-01-01T00:00:00.000Z"})";
    writeFile(marker(), foreign);

    EXPECT_EQ(
        test::errorThrownBy<StorageError>([&] { storage.prepareRoot(); }, StorageError::rootUnavailable()),
        StorageError::notManaged());

    EXPECT_EQ(fileText(marker()), foreign);
    // Nothing else in this test makes the partial folder, so prepareRoot() creates it even when it
    // goes on to refuse the marker.
    EXPECT_TRUE(fs::is_directory(root / ".lyrelle" / "partial"));
}

// The same person on two servers: a folder whose marker names the other account is that account's
// library, whatever this one asks of it, and keeps its marker, partials and files.
TEST_F(LibraryFolder, AFolderMarkedForAnotherAccountIsNeverUsed) {
    // Ends in the same "42" as this account's "nas_42": the whole string has to match, not just
    // the part after the underscore.
    const std::string foreign = R"({"account": "other-8443_42"})";
    writeFile(marker(), foreign);
    const fs::path theirPartial = root / ".lyrelle" / "partial" / "t1.a1.part";
    writeFile(theirPartial, "their partial");
    writeFile(root / "Ann/Blue/01 Sea.flac", "their file");
    writeFile(base / "ours.part", "our file");

    EXPECT_FALSE(storage.isRootAvailable());
    EXPECT_FALSE(storage.usage(0).rootAvailable);
    // Unlike the calls below, this one reports no error; it must simply leave "t1.a1.part" in
    // place, although the ids passed match that name.
    storage.removePartials("t1", {"a1"});
    const auto refusal = [](auto&& call) {
        return test::errorThrownBy<StorageError>(call, StorageError::destinationNotEmpty());
    };
    EXPECT_EQ(refusal([&] { storage.installDownload(base / "ours.part", "Ann/Blue/01 Sea.flac"); }),
              StorageError::notManaged());
    EXPECT_EQ(refusal([&] { storage.removeDownloadedFile("Ann/Blue/01 Sea.flac"); }),
              StorageError::notManaged());
    EXPECT_EQ(refusal([&] {
                  // The size given is the true one, "their file" being 10 bytes, so the marker is
                  // the only reason for the refusal.
                  storage.moveLibrary(base / "Elsewhere", {{"Ann/Blue/01 Sea.flac", 10}}, {});
              }),
              StorageError::notManaged());

    EXPECT_EQ(fileText(marker()), foreign);
    EXPECT_EQ(fileText(theirPartial), "their partial");
    EXPECT_EQ(fileText(root / "Ann/Blue/01 Sea.flac"), "their file");
    EXPECT_EQ(fileText(base / "ours.part"), "our file");
    EXPECT_FALSE(fs::exists(base / "Elsewhere"));
}

TEST_F(LibraryFolder, DamagedMarkersAreReplacedWithoutError) {
    // Covers valid JSON without a usable account as well as text that does not parse. In the
    // library's own folder such a marker is replaced, whereas moveLibrary() refuses a target that
    // holds one.
    const std::string damaged[] = {"{}", "not JSON",      R"({"account": 5})", R"(["nas_42"])",
                                   "",   R"({"account":)"};
    for (const std::string& text : damaged) {
        writeFile(marker(), text);

        storage.prepareRoot();

        const Json written = Json::parse(fileText(marker()));
        EXPECT_EQ(written.value("account", ""), "nas_42") << text;
        EXPECT_EQ(written.value("created", ""), "2024-05-01T08:30:00.123Z") << text;
    }
}

TEST_F(LibraryFolder, AFolderThatCannotBeMadeIsThrownWithNothingWritten) {
    // A regular file at the folder's own path makes creating the directory fail, and the system's
    // error reaches the caller unchanged in kind instead of becoming a StorageError.
    writeFile(root, "a file where the library folder should be");

    EXPECT_THROW(storage.prepareRoot(), std::system_error);
    EXPECT_FALSE(storage.isRootAvailable());
}

TEST_F(LibraryFolder, AvailabilityFollowsTheVolumeComingAndGoing) {
    storage.prepareRoot();
    const fs::path away = base / "Music" / "Lyrelle" / "away";

    // Renaming the folder imitates its volume going away. The marker travels with it, so
    // availability returns with the folder and needs no second prepareRoot().
    fs::rename(root, away);
    EXPECT_FALSE(storage.isRootAvailable());

    fs::rename(away, root);
    EXPECT_TRUE(storage.isRootAvailable());
}

TEST(StorageError, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(StorageError::insufficientSpace(10, 5), StorageError::insufficientSpace(10, 5));
    // Each pair differs in one number only, first the free space and then the needed space, so a
    // comparison that skipped either would be caught.
    EXPECT_NE(StorageError::insufficientSpace(10, 5), StorageError::insufficientSpace(10, 6));
    EXPECT_NE(StorageError::insufficientSpace(10, 5), StorageError::insufficientSpace(11, 5));
    EXPECT_NE(StorageError::rootUnavailable(), StorageError::notManaged());
    EXPECT_NE(StorageError::destinationNotEmpty(), StorageError::notManaged());
    EXPECT_EQ(StorageError::insufficientSpace(10, 5).needed(), 10);
    EXPECT_EQ(StorageError::insufficientSpace(10, 5).free(), 5);
}

} // namespace
} // namespace lyrelle
