/*
 * Checks which files an import takes and in what order. The extension test and the path sort are
 * called on bare names; the collection is run over real trees in a temporary folder, built with
 * touch(). Its results are compared through below(), as paths relative to that folder, so the
 * expected lists don't depend on where it lies.
 */
#include "Model/ImportFiles.hpp"
#include "Support/TempDir.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& file) {
    // Does nothing when the folder exists, so several files can share one.
    fs::create_directories(file.parent_path());
    // The unnamed stream closes at the end of the statement: the file is complete when touch()
    // returns.
    std::ofstream(file) << "x";
}

// The names of `files` below `root`.
std::vector<std::string> below(const fs::path& root, const std::vector<fs::path>& files) {
    std::vector<std::string> names;
    for (const fs::path& file : files) {
        // Works on the text of the paths alone, so a link is named by its own place and not by its
        // target's.
        names.push_back(file.lexically_relative(root).string());
    }
    return names;
}

TEST(ImportFilesTest, SixteenExtensionsAreTakenWhateverTheirCase) {
    for (const char* name : {"a.flac", "a.MP3", "a.m4a", "a.mp4", "a.wav", "a.wave", "a.aif", "a.aiff",
                             "a.AIFC", "a.aac", "a.caf", "a.zip", "a.ogg", "a.opus", "a.dsf", "a.dff"}) {
        EXPECT_TRUE(isImportable(name)) << name;
    }
    // To std::filesystem ".flac" is a name without an extension, and "a.flac.part" ends in
    // ".part".
    for (const char* name : {"cover.jpg", "notes.txt", "flac", ".flac", "a.flac.part", "a.wma", "a."}) {
        EXPECT_FALSE(isImportable(name)) << name;
    }
}

TEST(ImportFilesTest, PathsSortAsTheFileManagerListsThem) {
    // A plain character sort would give 10, 2, A, Z/1, a, b.
    std::vector<fs::path> paths{"/m/10.flac", "/m/b.flac", "/m/2.flac",
                                "/m/A.flac",  "/m/a.flac", "/m/Z/1.flac"};
    sortImportPaths(paths);
    // Digits by value, case ignored (equal names keep their order), the full path compared.
    EXPECT_EQ(paths, (std::vector<fs::path>{"/m/2.flac", "/m/10.flac", "/m/A.flac", "/m/a.flac", "/m/b.flac",
                                            "/m/Z/1.flac"}));
}

TEST(ImportFilesTest, AnAlbumFolderGivesItsAudioFilesAndLeavesTheRestOut) {
    const test::TempDir root;
    const fs::path album = root / "Album";
    touch(album / "cover.jpg");
    touch(album / "01 Intro.FLAC");
    touch(album / ".hidden.flac");
    touch(album / ".cache" / "x.flac");
    touch(album / "CD2" / "01 Suite.flac");
    touch(album / "bonus.zip");
    touch(album / "notes.txt");
    // A folder named like a file is walked, never sent.
    touch(album / "Live.flac" / "01.mp3");
    // A link to a file counts as the file; a link to a folder is not followed.
    touch(root / "elsewhere" / "linked.flac");
    fs::create_symlink(root / "elsewhere" / "linked.flac", album / "link.flac");
    fs::create_symlink(root / "elsewhere", album / "shortcut");
    fs::create_symlink(root / "missing.flac", album / "dangling.flac");

    // With case ignored, "link.flac" comes before "Live.flac/01.mp3", since n precedes v.
    EXPECT_EQ(below(album, collectImportFiles({album})),
              (std::vector<std::string>{"01 Intro.FLAC", "bonus.zip", "CD2/01 Suite.flac", "link.flac",
                                        "Live.flac/01.mp3"}));
}

TEST(ImportFilesTest, DroppedFilesAreFilteredTogetherAndMissingOnesSkipped) {
    const test::TempDir root;
    for (const char* name : {"10.flac", "2.flac", "cover.jpg", "b.opus", "c.dsf"}) {
        touch(root / name);
    }
    const auto files = collectImportFiles({root / "10.flac", root / "cover.jpg", root / "gone.flac",
                                           root / "c.dsf", root / "2.flac", root / "b.opus"});
    EXPECT_EQ(below(root.path(), files), (std::vector<std::string>{"2.flac", "10.flac", "b.opus", "c.dsf"}));
    EXPECT_TRUE(collectImportFiles({root / "cover.jpg"}).empty());
    // The same file twice is two files to send.
    EXPECT_EQ(collectImportFiles({root / "2.flac", root / "2.flac"}).size(), 2U);
}

} // namespace
} // namespace lyrelle
