/*
 * Checks the page-level rules of the downloads page: the summary figures, whether the whole
 * library may be kept, the notice, the toolbar button, the dialog that compares needed and free
 * space, and the counted titles. They are plain functions from values to texts and flags, so the
 * tests need no session, store or event loop. Most cases sit on either side of a limit, or where
 * two conditions hold at once and one must win.
 */
#include "Views/Common/ByteCountText.hpp"
#include "Views/Downloads/DownloadsPageRules.hpp"

#include <QStringList>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

namespace Rules = DownloadsPageRules;

// Joins value and caption as they are read together, so that one list comparison covers the texts,
// their order and the number of figures.
QStringList captions(const std::vector<Rules::Figure>& figures) {
    QStringList made;
    for (const Rules::Figure& figure : figures) {
        made.append(figure.value + " " + figure.caption);
    }
    return made;
}

TEST(DownloadsPageRulesTest, TheCardShowsFreeSpaceWithUsageAndSpeedAboveOneThousandBytes) {
    const LibraryStats stats{
        .tracks = 50, .downloadedTracks = 12, .downloadedAlbums = 3, .downloadedBytes = 1'600'000'000};
    // These three figures stay whatever else is known; free space and speed are added after them,
    // in that order.
    const QStringList always{"12 titres sur cet ordinateur", "3 albums",
                             byteCountText(1'600'000'000) + " utilisés"};
    // The limit itself is excluded: 1,000 B/s shows no speed, while 1,000.5 below does.
    EXPECT_EQ(captions(Rules::figures(stats, std::nullopt, 1000)), always) << "no usage, 1,000 B/s";

    const StorageUsage named{.freeBytes = 80'000'000'000, .volumeName = "Données"};
    EXPECT_EQ(captions(Rules::figures(stats, named, 1000.5)),
              always + (QStringList{byteCountText(80'000'000'000) + " libres sur Données",
                                    byteCountText(1000) + "/s débit actuel"}));
    // Usage that is known shows even at 0 bytes free, unlike usage that is absent. Without a
    // volume name the caption ends at "libres".
    const StorageUsage unnamed{.freeBytes = 0};
    EXPECT_EQ(captions(Rules::figures({}, unnamed, 0)),
              (QStringList{"0 titres sur cet ordinateur", "0 albums", byteCountText(0) + " utilisés",
                           byteCountText(0) + " libres"}));
}

TEST(DownloadsPageRulesTest, KeepingTheLibraryNeedsTheServerAndTracksNotYetHere) {
    struct Case {
        const char* name;
        bool online;
        LibraryStats stats;
        bool enabled;
    };
    // Only online with fewer tracks here than in the library: 9 of 10 passes, 10 of 10 does not.
    // An empty library is 0 of 0 and counts as complete.
    const Case cases[] = {
        {"online, some left", true, {.tracks = 10, .downloadedTracks = 9}, true},
        {"offline", false, {.tracks = 10, .downloadedTracks = 9}, false},
        {"everything here", true, {.tracks = 10, .downloadedTracks = 10}, false},
        {"an empty library", true, {.tracks = 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rules::canKeepLibrary(c.online, c.stats), c.enabled) << c.name;
    }
}

TEST(DownloadsPageRulesTest, TheNoticeSaysPausedBeforeOfflineAndOfflineOnlyWithQueuedDownloads) {
    struct Case {
        const char* name;
        bool paused, online, anyQueued;
        QString text;
        Tint tint;
    };
    // A pause wins over being offline, because the return of the server alone would not restart
    // anything. For the same reason paused downloads do not bring the offline notice: it promises
    // an automatic restart, which needs a queued one. No notice is an empty text with the
    // secondary tint.
    const Case cases[] = {
        {"paused", true, true, false, "Téléchargements en pause", Tint::orange},
        {"paused and offline", true, false, true, "Téléchargements en pause", Tint::orange},
        {"offline with a queued download", false, false, true, "Reprise automatique au retour du cluster",
         Tint::secondary},
        {"offline with paused ones only", false, false, false, "", Tint::secondary},
        {"online", false, true, true, "", Tint::secondary},
    };
    for (const Case& c : cases) {
        const Rules::Notice made = Rules::notice(c.paused, c.online, c.anyQueued);
        EXPECT_EQ(made.text, c.text) << c.name;
        EXPECT_EQ(made.tint, c.tint) << c.name;
    }
}

TEST(DownloadsPageRulesTest, TheToolbarButtonShowsWhileDownloadsRunOrWait) {
    // The first argument says whether anything runs or waits and decides alone if the button
    // shows; the second picks between pausing and resuming.
    EXPECT_FALSE(Rules::toolbarButton(false, false).shown) << "only failed and done";
    EXPECT_EQ(Rules::toolbarButton(true, false),
              (Rules::ToolbarButton{true, "Tout mettre en pause", "pause.fill"}));
    EXPECT_EQ(Rules::toolbarButton(true, true), (Rules::ToolbarButton{true, "Reprendre", "play.fill"}));
}

TEST(DownloadsPageRulesTest, TheWholeLibraryNeedsItsSizeAndFiveHundredMillionBytesMore) {
    const std::int64_t needed = 1'600'000'000;
    // Exactly on the limit: 2,100,000,000 bytes free for 1,600,000,000 needed leaves the full
    // margin, which is enough.
    const Rules::KeepLibraryDialog room = Rules::keepLibraryDialog(needed, needed + 500'000'000, 240);
    EXPECT_TRUE(room.enoughRoom);
    EXPECT_EQ(room.message, "240 titres restent à copier sur cet ordinateur : " + byteCountText(needed) +
                                " (espace libre : " + byteCountText(needed + 500'000'000) +
                                "). Les nouveautés ajoutées au cluster seront ensuite téléchargées "
                                "automatiquement.");
    EXPECT_EQ(room.button, "Télécharger 240 titres (" + byteCountText(needed) + ")");

    // One byte less is refused. The message changes, but the button keeps its wording in both
    // cases.
    const Rules::KeepLibraryDialog tight = Rules::keepLibraryDialog(needed, needed + 499'999'999, 240);
    EXPECT_FALSE(tight.enoughRoom);
    EXPECT_EQ(tight.message, "Il faut " + byteCountText(needed) + " et il n’y a que " +
                                 byteCountText(needed + 499'999'999) +
                                 " libres à l’emplacement de la bibliothèque. Libérez de l’espace ou "
                                 "choisissez un autre dossier dans Réglages › Stockage.");
    EXPECT_EQ(tight.button, room.button);

    // Adding the margin to the largest 64-bit value would overflow, which is undefined for signed
    // integers. The comparison must hold without that sum: nothing is left over here, so there is
    // no room.
    EXPECT_FALSE(Rules::keepLibraryDialog(INT64_MAX, INT64_MAX, 1).enoughRoom) << "no overflow";
    EXPECT_TRUE(Rules::keepLibraryDialog(0, INT64_MAX, 0).enoughRoom);
}

TEST(DownloadsPageRulesTest, FinishedDownloadsAreCountedInFull) {
    EXPECT_EQ(Rules::doneTitle(401), "Terminés (401)");
    EXPECT_EQ(Rules::deleteAllButton(401), "Supprimer 401 fichiers");
    // Grouping in French would put a space inside the number.
    EXPECT_EQ(Rules::doneTitle(12000), "Terminés (12000)") << "no digit grouping";
}

} // namespace
} // namespace lyrelle
