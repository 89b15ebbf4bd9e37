/*
 * Exercises moving a whole library to another folder with StorageManager::moveLibrary(). The
 * fixture prepares a small library and a list of its files, and the tests call the move and then
 * inspect both folders, the reported progress and storage.root(). They pin down an order: the
 * target is judged first, listed files are copied and verified, the marker follows, and only then
 * does the root switch and the old library go. A failure before the switch must leave the old
 * library complete and in use, which expectOldLibraryInUse() checks.
 */
#include "Storage/LibraryMoveError.hpp"
#include "Storage/StorageError.hpp"
#include "StorageFixture.hpp"
#include "Support/ErrorThrownBy.hpp"

#include <cerrno>
#include <functional>
#include <system_error>
#include <utility>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using Progress = std::vector<std::pair<std::int64_t, std::int64_t>>;

// A prepared library of two albums: the first with its cover and a ".DS_Store", both files listed
// with their true sizes; and a partial download in the marker folder.
class LibraryMove : public test::StorageFixture {
protected:
    // Needs prepareRoot() first, because a move is refused when the old folder has no marker. The
    // marker text is kept so that tests can tell whether it was carried over or rewritten.
    LibraryMove() {
        storage.prepareRoot();
        for (const auto& [path, bytes] : contents) {
            writeFile(root / path, bytes);
            listed.push_back({path, static_cast<std::int64_t>(bytes.size())});
        }
        writeFile(album / "cover.jpg", "cover");
        writeFile(album / ".DS_Store", "attributes");
        writeFile(root / ".lyrelle" / "partial" / "t9.a9.part", "partial");
        originalMarker = fileText(marker());
    }

    // Appends to progress without clearing it, so a test that moves more than once sees the
    // reports of all its moves unless it clears the list in between.
    void move(const fs::path& target) {
        storage.moveLibrary(target, listed, [&](std::int64_t copied, std::int64_t total) {
            progress.emplace_back(copied, total);
        });
    }

    // Sums the listed sizes, 11 + 15 + 4 = 30 bytes for the default contents. Covers, the marker
    // and partial downloads are not counted.
    std::int64_t total() const {
        std::int64_t sum = 0;
        for (const auto& file : listed) {
            sum += file.sizeBytes;
        }
        return sum;
    }

    // The library where it was, complete and still in use.
    void expectOldLibraryInUse() const {
        // Looks only at the root, the listed files and the marker; a test that cares about the
        // cover or the partial download has to check it separately.
        EXPECT_EQ(storage.root(), root);
        for (const auto& [path, bytes] : contents) {
            EXPECT_EQ(fileText(root / path), bytes) << path;
        }
        EXPECT_EQ(fileText(marker()), originalMarker);
    }

    // The lengths, 11, 15 and 4 bytes, and the order both matter: the progress values expected
    // below are running sums over this list, and the fault cases refer to its entries by index.
    const std::vector<std::pair<std::string, std::string>> contents{
        {"Ann/Blue (2001)/01 Sea.flac", "sea sea sea"},
        {"Ann/Blue (2001)/02 Sky.flac", "sky sky sky sky"},
        {"Bob/Red/01 Fire.mp3", "fire"},
    };
    const fs::path album = root / "Ann" / "Blue (2001)";
    const fs::path target = base / "Elsewhere" / "Lyrelle";
    std::vector<StorageManager::LibraryFile> listed;
    std::string originalMarker;
    Progress progress;
};

// The second argument equals none of the errors the tests expect from this helper, so it cannot
// pass for one of them.
StorageError storageErrorOf(const std::function<void()>& call) {
    return test::errorThrownBy<StorageError>(call, StorageError::insufficientSpace(-1, -1));
}

TEST_F(LibraryMove, TheSameFolderOrALinkToItChangesNothing) {
    fs::create_directory_symlink(root, base / "link");
    // Four spellings of one folder: the path itself, a symbolic link, a detour through ".." and a
    // trailing slash. Comparing the path text alone would miss the last three, and the move would
    // then treat the library as its own target.
    for (const fs::path& same : {root, base / "link", root / "Ann" / "..", fs::path(root.string() + "/")}) {
        move(same);

        EXPECT_TRUE(progress.empty()) << same;
        expectOldLibraryInUse();
        EXPECT_TRUE(fs::exists(album / "cover.jpg"));
    }
}

TEST_F(LibraryMove, OneFolderInsideTheOtherIsNotManaged) {
    // Tried in both directions, the target within the library and the library within the target.
    // In either case, copying and cleaning up would work on overlapping trees.
    for (const fs::path& nested : {root / "Sub", root.parent_path()}) {
        EXPECT_EQ(storageErrorOf([&] { move(nested); }), StorageError::notManaged()) << nested;
    }
    EXPECT_FALSE(fs::exists(root / "Sub"));
    expectOldLibraryInUse();
}

TEST_F(LibraryMove, AnOldFolderWithoutItsMarkerIsUnavailable) {
    fs::remove(marker());

    EXPECT_EQ(storageErrorOf([&] { move(target); }), StorageError::rootUnavailable());
    // The old folder is checked before anything is created at the target.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(storage.root(), root);
}

TEST_F(LibraryMove, CopiesEverythingSwitchesAndRemovesTheOldLibrary) {
    move(target);

    EXPECT_EQ(storage.root(), target);
    // One report follows each file, with the bytes copied so far: 11, then 11 + 15 = 26, then 26 +
    // 4 = 30.
    EXPECT_EQ(progress, (Progress{{11, 30}, {26, 30}, {30, 30}}));
    for (const auto& [path, bytes] : contents) {
        EXPECT_EQ(fileText(target / path), bytes) << path;
    }
    EXPECT_EQ(fileText(target / "Ann" / "Blue (2001)" / "cover.jpg"), "cover");
    // The marker arrives with its text unchanged, so the library keeps its first "created" time.
    EXPECT_EQ(fileText(target / ".lyrelle" / "library.json"), originalMarker);
    // Partial downloads stay behind, and go with the old marker folder.
    EXPECT_EQ(names(target / ".lyrelle"), (std::vector<std::string>{"library.json", "partial"}));
    EXPECT_TRUE(names(target / ".lyrelle" / "partial").empty());
    EXPECT_TRUE(storage.isRootAvailable());

    // Folders left with a cover and ".DS_Store" went too, and so did the emptied old folder.
    EXPECT_FALSE(fs::exists(root));
    // Removing emptied folders stops at the old root and does not climb to its parent.
    EXPECT_TRUE(fs::is_directory(root.parent_path()));
}

TEST_F(LibraryMove, TheUsersOwnFilesStayInTheOldFolder) {
    // One file of the user's keeps the album folder, and with it the cover and ".DS_Store", which
    // are removed only when nothing else would remain beside them.
    writeFile(album / "notes.txt", "mine");
    // No listed file lies directly in "Bob", only in "Bob/Red", so this cover is not the library's
    // to delete. "Red" itself is emptied and goes.
    writeFile(root / "Bob" / "cover.jpg", "an artist picture of the user's");

    move(target);

    EXPECT_EQ(storage.root(), target);
    EXPECT_EQ(names(root), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(names(album), (std::vector<std::string>{".DS_Store", "cover.jpg", "notes.txt"}));
    EXPECT_EQ(names(root / "Bob"), (std::vector<std::string>{"cover.jpg"}));
    EXPECT_EQ(names(root / "Ann"), (std::vector<std::string>{"Blue (2001)"}));
}

TEST_F(LibraryMove, IntoThisAccountsOtherLibraryReplacesItsFilesAndMarker) {
    // Gives the target's own marker a "created" time one day later than the original, so the last
    // check can tell which of the two survived.
    clock.advance(std::chrono::hours(24));
    StorageManager(data, target, "nas_42", volumes, clock).prepareRoot();
    // Sits at a listed path and must be overwritten, while the file under "Zed" is not listed and
    // must stay.
    writeFile(target / contents[0].first, "an older copy");
    writeFile(target / "Zed" / "Old" / "01 X.flac", "kept");

    move(target);

    EXPECT_EQ(storage.root(), target);
    EXPECT_EQ(fileText(target / contents[0].first), contents[0].second);
    EXPECT_EQ(fileText(target / "Zed" / "Old" / "01 X.flac"), "kept");
    EXPECT_EQ(fileText(target / ".lyrelle" / "library.json"), originalMarker);
}

TEST_F(LibraryMove, ATargetMarkedForAnotherAccountOrDamagedIsNotManaged) {
    // A damaged marker is refused here although prepareRoot() would replace it: the target may be
    // somebody else's library, so its marker has to stay exactly as found.
    for (const std::string text : {R"({"account": "nas_7"})", "{}", "not JSON", R"({"account": 42})"}) {
        writeFile(target / ".lyrelle" / "library.json", text);

        EXPECT_EQ(storageErrorOf([&] { move(target); }), StorageError::notManaged()) << text;
        EXPECT_EQ(fileText(target / ".lyrelle" / "library.json"), text);
        expectOldLibraryInUse();
    }
}

TEST_F(LibraryMove, ATargetHoldingOnlyDSStoreCountsAsEmpty) {
    // The system file browser on macOS leaves this file in folders by itself, so it says nothing
    // about whether the folder is in use.
    writeFile(target / ".DS_Store", "attributes");

    move(target);

    EXPECT_EQ(storage.root(), target);
}

TEST_F(LibraryMove, ATargetHoldingAnythingElseIsRefused) {
    writeFile(target / "photo.png", "png");

    EXPECT_EQ(storageErrorOf([&] { move(target); }), StorageError::destinationNotEmpty());
    // The listing shows that the refusal came before even a marker folder was made in the target.
    EXPECT_EQ(names(target), (std::vector<std::string>{"photo.png"}));
    expectOldLibraryInUse();
}

TEST_F(LibraryMove, AMissingListedFileIsSkippedAndLeftOutOfTheProgress) {
    fs::remove(root / contents[1].first);

    move(target);

    // After 11 bytes the 4-byte file brings the sum to 15. The total still comes from the list, so
    // progress ends below 30 although the move succeeds.
    EXPECT_EQ(progress, (Progress{{11, 30}, {15, 30}}));
    EXPECT_FALSE(fs::exists(target / contents[1].first));
    EXPECT_EQ(storage.root(), target);
}

TEST_F(LibraryMove, AFailureWhileCopyingRemovesTheVerifiedCopiesAndKeepsTheLibrary) {
    // One way for a move to fail: the fault to set up, a check of the resulting error, and what
    // the target should hold afterwards. The error is passed as an exception_ptr because its type
    // differs between cases.
    struct Case {
        std::string name;
        std::function<void(test::FaultyFileOps&)> fault;
        std::function<void(const std::exception_ptr&)> expectError;
        // The file that had been verified, then removed, and the one whose copy failed (it stays).
        std::vector<std::string> removed;
        std::vector<std::string> left;
    };
    const auto systemError = [](std::errc expected) {
        // Captures the expected code by value, since the returned function runs long after
        // systemError() has returned.
        return [expected](const std::exception_ptr& thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const std::system_error& error) {
                EXPECT_EQ(error.code(), expected);
            } catch (...) {
                ADD_FAILURE() << "another error";
            }
        };
    };
    // The faults strike later and later: at the second file, at the third, and at the marker once
    // all three are copied. The files to be taken back grow accordingly from one to three. A short
    // copy surfaces as LibraryMoveError, while errors from the system keep their own code.
    const std::vector<Case> cases{
        {"a copy one byte short",
         [](auto& files) { files.shortenCopyTo("02 Sky.flac"); },
         [](const std::exception_ptr& thrown) {
             try {
                 std::rethrow_exception(thrown);
             } catch (const LibraryMoveError& error) {
                 EXPECT_EQ(error, LibraryMoveError::writeFailed());
             } catch (...) {
                 ADD_FAILURE() << "another error";
             }
         },
         {contents[0].first},
         {contents[1].first}},
        {"a full disk",
         [](auto& files) { files.failCopyTo("01 Fire.mp3", ENOSPC); },
         systemError(std::errc::no_space_on_device),
         {contents[0].first, contents[1].first},
         {}},
        {"a marker that cannot be replaced",
         [](auto& files) { files.failRenameTo("library.json", EIO); },
         systemError(std::errc::io_error),
         {contents[0].first, contents[1].first, contents[2].first},
         {}},
    };
    for (const Case& failure : cases) {
        SCOPED_TRACE(failure.name);
        // Each case needs a fresh target, because what an aborted move leaves behind would make
        // the next one fail with destinationNotEmpty().
        const fs::path into = base / failure.name;
        // Faults set for the previous case would otherwise still apply to this one.
        files.clearFaults();
        failure.fault(files);
        progress.clear();

        try {
            move(into);
            ADD_FAILURE() << "no error";
        } catch (...) {
            failure.expectError(std::current_exception());
        }

        expectOldLibraryInUse();
        EXPECT_TRUE(fs::exists(album / "cover.jpg"));
        EXPECT_EQ(fileText(root / ".lyrelle" / "partial" / "t9.a9.part"), "partial");
        for (const std::string& path : failure.removed) {
            EXPECT_FALSE(fs::exists(into / path)) << path;
        }
        for (const std::string& path : failure.left) {
            EXPECT_TRUE(fs::exists(into / path)) << path;
        }
        // Without a marker the aborted target cannot be taken for a library of this account.
        EXPECT_FALSE(fs::exists(into / ".lyrelle" / "library.json"));
        EXPECT_EQ(names(into / ".lyrelle"), (std::vector<std::string>{"partial"}));
    }
}

TEST_F(LibraryMove, ASecondAttemptAfterAnAbortedCopyFindsTheTargetNotEmpty) {
    files.shortenCopyTo("02 Sky.flac");
    EXPECT_THROW(move(target), LibraryMoveError);
    // With the fault gone, the second refusal can only come from the target, where the short copy
    // of "02 Sky.flac" still lies.
    files.clearFaults();

    EXPECT_EQ(storageErrorOf([&] { move(target); }), StorageError::destinationNotEmpty());
    expectOldLibraryInUse();
}

TEST_F(LibraryMove, AnotherVolumeNeedsTheTotalPlusTheMarginFree) {
    // Tests both sides of the limit: one byte less than the 30 listed bytes plus the margin is
    // refused, exactly that amount is enough.
    const std::int64_t needed = total() + StorageManager::moveSpaceMargin;
    volumes.mount(base / "Short", {.id = 2, .availableBytes = needed - 1});
    volumes.mount(base / "Enough", {.id = 3, .availableBytes = needed});

    // The error names the library's size without the margin as the space needed, next to the space
    // actually free.
    EXPECT_EQ(storageErrorOf([&] { move(base / "Short"); }),
              StorageError::insufficientSpace(total(), needed - 1));
    expectOldLibraryInUse();

    move(base / "Enough");
    EXPECT_EQ(storage.root(), base / "Enough");
}

TEST_F(LibraryMove, OnTheSameVolumeNoSpaceIsAskedFor) {
    // Shares its volume id with the library's folder, so the space check is skipped and even 0
    // available bytes do not stop the move.
    volumes.mount(base / "Full", {.id = 1, .availableBytes = 0});

    move(base / "Full");

    EXPECT_EQ(storage.root(), base / "Full");
}

TEST_F(LibraryMove, ASecondMoveWhileOneRunsIsRefused) {
    std::vector<LibraryMoveError> refusals;
    // The callback runs while the move is still in progress, which lets a single thread attempt a
    // second move from inside the first.
    storage.moveLibrary(target, listed, [&](std::int64_t, std::int64_t) {
        refusals.push_back(test::errorThrownBy<LibraryMoveError>(
            [&] { storage.moveLibrary(base / "Other", listed, {}); }, LibraryMoveError::writeFailed()));
    });

    // One refusal for each of the three progress reports, and none of them disturbs the outer
    // move, which still reaches its target.
    EXPECT_EQ(refusals, std::vector<LibraryMoveError>(3, LibraryMoveError::alreadyRunning()));
    EXPECT_FALSE(fs::exists(base / "Other"));
    EXPECT_EQ(storage.root(), target);

    // The first move over, the next may run.
    storage.moveLibrary(base / "Other", listed, {});
    // The same list works for a second move because its paths are relative to the root, wherever
    // that now is.
    EXPECT_EQ(storage.root(), base / "Other");
}

} // namespace
} // namespace lyrelle
