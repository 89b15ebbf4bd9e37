/*
 * Table-driven checks of the functions that turn settings and storage figures into display text,
 * list indexes, target folders and button states. Several tests loop over pairs of input and
 * expected result and stream the input on failure, so a broken row names itself. None opens a
 * window. The folder test works on real files in a temporary directory, and the locale test
 * changes settings that the whole process shares.
 */
#include "Library/Format.hpp"
#include "Support/TempDir.hpp"
#include "Views/Settings/DownloadSettingsRules.hpp"
#include "Views/Settings/StorageSettingsRules.hpp"

#include <QLocale>
#include <clocale>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using StorageSettingsRules::Row;

TEST(DownloadSettingsRulesTest, TheCacheLimitReadsWithADecimalPointUnderEveryLocale) {
    // fr_FR writes "2,0" through printf; the text must not follow it.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // Both saved values are copies: later setlocale calls may overwrite the text behind the
    // returned pointer, and a default-constructed QLocale holds the default of this moment.
    const QLocale qtBefore;
    for (const char* name : {"C", "fr_FR.utf8"}) {
        // setlocale returns null when the system lacks the locale, so a machine without fr_FR.utf8
        // fails here instead of passing untested.
        ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << name;
        // Keeps what precedes the first dot: "fr_FR.utf8" becomes "fr_FR", while "C" has no dot
        // and stays whole.
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section('.', 0, 0)));
        const std::pair<double, const char*> rows[] = {{2.0, "2.0 Go"}, {0.5, "0.5 Go"}, {20.0, "20.0 Go"}};
        for (const auto& [gigabytes, text] : rows) {
            EXPECT_EQ(DownloadSettingsRules::cacheLimitText(gigabytes), QString::fromLatin1(text))
                << name << " " << gigabytes;
        }
    }
    std::setlocale(LC_ALL, before.c_str());
    QLocale::setDefault(qtBefore);
}

TEST(DownloadSettingsRulesTest, TheStoredCountPicksAnEntryWithinOneToEight) {
    // The index is the count minus one, held to the ends of the list: 3 gives 2, -4 gives 0 and 12
    // gives 7.
    const std::pair<int, int> rows[] = {{1, 0}, {3, 2}, {8, 7}, {0, 0}, {-4, 0}, {12, 7}};
    for (const auto& [stored, index] : rows) {
        EXPECT_EQ(DownloadSettingsRules::concurrencyIndex(stored), index) << stored;
    }
}

TEST(StorageSettingsRulesTest, TheLibraryGoesIntoTheChosenFolderOnlyWhenItHoldsNothingThatCounts) {
    const test::TempDir folder;
    const auto made = [&](const char* name, std::initializer_list<const char*> entries) {
        fs::create_directories(folder / name);
        for (const char* entry : entries) {
            std::ofstream(folder / name / entry) << "x";
        }
        return folder / name;
    };
    fs::create_directories(folder / "folderInside" / "Albums");
    // True means the library goes into a "Lyrelle" subfolder. A lone .DS_Store does not count as
    // content, but another hidden file or a subfolder does.
    const std::pair<fs::path, bool> rows[] = {
        {made("empty", {}), false},
        {made("dsStore", {".DS_Store"}), false},
        {made("hidden", {".cache"}), true},
        {made("visible", {"notes.txt"}), true},
        {made("dsStoreAndMore", {".DS_Store", "notes.txt"}), true},
        {folder / "folderInside", true},
        // Cannot be listed: counts as empty.
        {folder / "missing", false},
        {made("file", {}) / "notAFolder", false},
    };
    // Must follow the table, whose last row creates the parent folder "file". By the time the loop
    // runs, that row's path names a regular file.
    std::ofstream(folder / "file" / "notAFolder") << "x";
    for (const auto& [chosen, intoSubfolder] : rows) {
        EXPECT_EQ(StorageSettingsRules::moveDestination(chosen), intoSubfolder ? chosen / "Lyrelle" : chosen)
            << chosen;
    }
}

TEST(StorageSettingsRulesTest, TheProgressLineShowsTheWholePercentReached) {
    // The percent is cut, not rounded, so 0.999 stays at 99. 0.29 * 100 falls just below 29 in
    // doubles, so plain truncation would show 28. Values outside 0 to 1 are held to the ends.
    const std::pair<double, const char*> rows[] = {
        {0, "0"}, {0.425, "42"}, {0.29, "29"}, {0.999, "99"}, {1, "100"}, {1.2, "100"}, {-0.1, "0"},
    };
    for (const auto& [progress, percent] : rows) {
        EXPECT_EQ(StorageSettingsRules::progressText(progress),
                  QStringLiteral("Déplacement… ") + QString::fromLatin1(percent) + QStringLiteral(" %"))
            << progress;
    }
}

TEST(StorageSettingsRulesTest, TheLibraryRowsShowUnfinishedDownloadsAndTheVolumeOnlyWhenThereAreAny) {
    // totalBytes is 0 while the usage below has 4.5 billion downloaded bytes, which shows that the
    // used space comes from the usage.
    const LibraryStats stats{
        .tracks = 5000, .downloadedTracks = 1234, .downloadedAlbums = 98, .totalBytes = 0};
    const auto text = [](std::int64_t bytes) { return QString::fromStdString(Format::bytes(bytes)); };
    StorageUsage usage{.downloadedBytes = 4'500'000'000, .partialBytes = 0, .freeBytes = 120'000'000'000};
    const std::vector<Row> bare{
        {"downloadedTracks", "Titres téléchargés", "1234 (98 albums)"},
        {"usedSpace", "Espace utilisé", text(4'500'000'000)},
        {"freeSpace", "Espace libre", text(120'000'000'000)},
    };
    EXPECT_EQ(StorageSettingsRules::libraryRows(stats, usage), bare);

    // A single byte is enough to bring in the partial row, which goes before the free space.
    usage.partialBytes = 1;
    usage.volumeName = "Musique";
    const std::vector<Row> full{
        bare[0],
        bare[1],
        {"partialSpace", "Téléchargements en cours", text(1)},
        {"freeSpace", "Espace libre", text(120'000'000'000) + QStringLiteral(" sur « Musique »")},
    };
    EXPECT_EQ(StorageSettingsRules::libraryRows(stats, usage), full);
}

TEST(StorageSettingsRulesTest, TheWholeLibraryAndTheArtworkButton) {
    EXPECT_EQ(StorageSettingsRules::clusterText({.tracks = 12345, .totalBytes = 2'000'000'000}),
              QStringLiteral("12345 titres · ") + QString::fromStdString(Format::bytes(2'000'000'000)));
    const StorageUsage some{.artworkBytes = 10};
    EXPECT_TRUE(StorageSettingsRules::artworkClearable(some, true));
    EXPECT_FALSE(StorageSettingsRules::artworkClearable(some, false)) << "offline it could not come back";
    EXPECT_FALSE(StorageSettingsRules::artworkClearable(StorageUsage{}, true)) << "nothing to empty";
}

} // namespace
} // namespace lyrelle
