/*
 * Covers what a track row shows, what its context menu offers and how the list model keeps rows up
 * to date. The row rules are called directly with flags. Menus are built from an input and turned
 * into short strings, so that a whole menu, including its submenu and the tracks each item acts
 * on, can be compared at once. The model tests count availability checks and change signals,
 * because a long list must neither ask the disk again for a known track nor redraw rows that did
 * not change.
 */
#include "Support/TempDir.hpp"
#include "Views/Tracks/OfflineAvailabilityCache.hpp"
#include "Views/Tracks/TrackListModel.hpp"
#include "Views/Tracks/TrackMenuBuilder.hpp"
#include "Views/Tracks/TrackRowRules.hpp"

#include <QSignalSpy>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace lyrelle {
namespace {

using TrackRowRules::StateCell;

struct CellCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    bool isCurrent, isPlaying, hovering, playable;
    // Empty for a row without a number, which is not the same as zero.
    std::optional<qint64> number;
    StateCell expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CellCase; otherwise a failure could print the struct as raw bytes.
void PrintTo(const CellCase& c, std::ostream* out) {
    *out << c.name;
}

class StateCellTest : public testing::TestWithParam<CellCase> {};

// The order is: current track, then hover on a playable row, then the number, then an empty cell.
// A current track shows a speaker even when it cannot be played.
TEST_P(StateCellTest, ChoosesTheFirstCaseThatApplies) {
    const CellCase& c = GetParam();
    EXPECT_EQ(TrackRowRules::stateCell(c.isCurrent, c.isPlaying, c.hovering, c.playable, c.number),
              c.expected);
}

// The hover case has isPlaying set on a row that is not current, so playback of another track must
// not bring up a speaker. The last field of the expected cell is true for the two speaker cases
// alone.
INSTANTIATE_TEST_SUITE_P(
    Rows, StateCellTest,
    testing::Values(
        CellCase{"CurrentPlayingBeatsHoverAndNumber",
                 true,
                 true,
                 true,
                 true,
                 3,
                 {"speaker.wave.2.fill", "", true}},
        CellCase{"CurrentPausedEvenUnplayable", true, false, false, false, 3, {"speaker.fill", "", true}},
        CellCase{"HoverOnAPlayableRow", false, true, true, true, 3, {"play.fill", "", false}},
        CellCase{"HoverOnAnUnplayableRowShowsTheNumber", false, false, true, false, 12, {"", "12", false}},
        CellCase{"HoverOnAnUnplayableRowWithoutNumberIsEmpty", false, false, true, false, std::nullopt, {}},
        CellCase{"NoNumberIsEmpty", false, false, false, true, std::nullopt, {}},
        CellCase{"TheNumber", false, false, false, true, 7, {"", "7", false}}),
    [](const testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

// The arguments are online, session, then a callback for the disk check. The callback must run
// only when the first two leave the answer open, that is offline with a session.
TEST(TrackRowRulesTest, OnlineRowsPlayWithoutLookingAtTheDisk) {
    int asked = 0;
    const auto available = [&asked] {
        ++asked;
        return true;
    };
    EXPECT_TRUE(TrackRowRules::playable(true, false, available));
    EXPECT_TRUE(TrackRowRules::playable(true, true, available));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(TrackRowRules::playable(false, false, available)) << "offline without a session";
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(TrackRowRules::playable(false, true, available));
    EXPECT_FALSE(TrackRowRules::playable(false, true, [] { return false; }));
    // Still one: the refused case just above used a callback of its own that does not count.
    EXPECT_EQ(asked, 1);
    EXPECT_DOUBLE_EQ(TrackRowRules::opacity(false), 0.38);
    EXPECT_DOUBLE_EQ(TrackRowRules::opacity(true), 1);
    EXPECT_EQ(TrackRowRules::accessibleName("Titre", ""), "Titre, ");
}

// --- The menu

Track track(const std::string& id, std::optional<DownloadState> state = std::nullopt, bool external = false) {
    // Artist and album ids are derived from the track id, so a menu target such as "album-t1"
    // shows which track it came from.
    Track made{.id = id, .artistID = "artist-" + id, .albumID = "album-" + id, .downloadState = state};
    if (external) {
        made.externalFileURL = "/music/" + made.id + ".flac";
    }
    return made;
}

QString ids(const std::vector<Track>& tracks) {
    QStringList listed;
    for (const Track& track : tracks) {
        listed.append(QString::fromStdString(track.id));
    }
    return "[" + listed.join(", ") + "]";
}

// "title [tracks]" for an item ("!" in front when destructive, the target after "→"), "—" for a
// separator, "title > child | child" for the submenu.
QString describe(const TrackMenuBuilder::Entry& entry) {
    using Kind = TrackMenuBuilder::Entry::Kind;
    if (entry.kind == Kind::separator) {
        return "—";
    }
    if (entry.kind == Kind::submenu) {
        QStringList children;
        for (const auto& child : entry.children) {
            children.append(describe(child));
        }
        return entry.title + " > " + children.join(" | ");
    }
    QString shown = (entry.destructive ? "!" : "") + entry.title;
    // The removal item is described by its title alone, so its tracks are not checked by these
    // tests.
    if (entry.action != TrackMenuBuilder::Action::removeFromPlaylist) {
        shown += " " + ids(entry.tracks);
    }
    if (!entry.target.isEmpty()) {
        shown += " → " + entry.target;
    }
    return shown;
}

// QString's bytes print unreadably in a failure: the table is of standard strings.
std::vector<std::string> describeMenu(const TrackMenuBuilder::Input& input) {
    std::vector<std::string> shown;
    for (const auto& entry : TrackMenuBuilder::build(input)) {
        shown.push_back(describe(entry).toStdString());
    }
    return shown;
}

TEST(TrackMenuTest, TracksOfOpenedFilesOnlyPlay) {
    // The session is present on purpose: even then, opened files get no download, favourite or
    // playlist items.
    EXPECT_EQ(
        describeMenu({.tracks = {track("file:a", {}, true), track("file:b", {}, true)}, .hasSession = true}),
        (std::vector<std::string>{"Lire [file:a, file:b]", "Lire ensuite [file:a, file:b]",
                                  "Ajouter à la file d’attente [file:a, file:b]"}));
}

// A failed download counts both as missing, so it can be requested again, and as an existing
// request, so it can be cancelled.
TEST(TrackMenuTest, OneFailedTrackOffersBothDownloadAndCancel) {
    const Track failed = track("t1", DownloadState::failed);
    EXPECT_EQ(
        describeMenu({.tracks = {failed}, .hasSession = true, .playlists = {{.id = "p1", .name = "Rock"}}}),
        (std::vector<std::string>{
            "Lire [t1]", "Lire ensuite [t1]", "Ajouter à la file d’attente [t1]", "—", "Télécharger [t1]",
            "!Annuler le téléchargement [t1]", "—", "Ajouter aux favoris [t1]",
            "Ajouter à une liste > Nouvelle liste… [t1] | — | Rock [t1] → p1", "—",
            "Afficher l’album [t1] → album-t1", "Afficher l’artiste [t1] → artist-t1"}));
}

TEST(TrackMenuTest, DownloadItemsFollowTheStatesOfTheCatalogueTracks) {
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        std::vector<std::string> downloadItems;
    };
    // "Télécharger" acts on the whole selection, even on tracks already done, as in [a, b] for the
    // first case. It disappears when each track is done, queued or downloading. The cancel item
    // lists just the tracks that have a state, and turns into "Supprimer" when all are done.
    const std::vector<Case> cases{
        {"done and never downloaded: cancel removes only the done one",
         {track("a", DownloadState::done), track("b")},
         {"Télécharger 2 titres [a, b]", "!Annuler le téléchargement [a]"}},
        {"all done: remove, no download",
         {track("a", DownloadState::done), track("b", DownloadState::done)},
         {"!Supprimer le téléchargement [a, b]"}},
        {"queued and downloading: cancel only",
         {track("a", DownloadState::queued), track("b", DownloadState::downloading)},
         {"!Annuler le téléchargement [a, b]"}},
        {"none downloaded", {track("a"), track("b"), track("c")}, {"Télécharger 3 titres [a, b, c]"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> shown = describeMenu({.tracks = c.tracks, .hasSession = true});
        std::vector<std::string> downloadItems;
        // Two patterns are needed: the destructive items start with "!" and contain the noun,
        // while the download item starts with the verb.
        std::copy_if(
            shown.begin(), shown.end(), std::back_inserter(downloadItems), [](const std::string& item) {
                return item.find("léchargement") != std::string::npos || item.starts_with("Télécharger");
            });
        EXPECT_EQ(downloadItems, c.downloadItems) << c.name;
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "Ajouter aux favoris [a]"), 0) << "several tracks";
        EXPECT_TRUE(shown.back().starts_with("Ajouter à une liste > Nouvelle liste… ["))
            << "no playlists: no separator in the submenu, and nothing after it";
    }
}

TEST(TrackMenuTest, OneCatalogueTrackAmongOpenedFilesIsTheOneActedOn) {
    Track favourite = track("t", DownloadState::done);
    favourite.favorite = true;
    // Playing and queueing take all three tracks in their order, while download, favourite,
    // playlist, album and artist items take the catalogue track alone. With a single such track,
    // the items reserved for one track appear although three are selected.
    const std::vector<std::string> shown =
        describeMenu({.tracks = {track("file:x", {}, true), favourite, track("file:y", {}, true)},
                      .hasSession = true,
                      .playlistRemoval = true});
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Lire [file:x, t, file:y]", "Lire ensuite [file:x, t, file:y]",
                         "Ajouter à la file d’attente [file:x, t, file:y]", "—",
                         "!Supprimer le téléchargement [t]", "—", "Retirer des favoris [t]",
                         "Ajouter à une liste > Nouvelle liste… [t]", "!Retirer de cette liste", "—",
                         "Afficher l’album [t] → album-t", "Afficher l’artiste [t] → artist-t"}));
    Track other = track("u");
    const std::vector<std::string> one = describeMenu({.tracks = {track("file:x", {}, true), other}});
    // Index 4 follows the three play items and the separator. The title would carry a count, as in
    // "Télécharger 2 titres", if opened files were included in it.
    EXPECT_EQ(one[4], "Télécharger [u]") << "one catalogue track: no count";
}

TEST(TrackMenuTest, TheFileManagerItemNeedsASessionAndTheFileOnDisk) {
    test::TempDir folder;
    const std::filesystem::path file = folder / "t.flac";
    std::ofstream(file) << "audio";
    // Looks at the disk on each call, so deleting the file below changes the next menu without any
    // other input changing.
    const auto localFile = [&file](const Track&) -> std::optional<std::filesystem::path> {
        return std::filesystem::exists(file) ? std::optional(file) : std::nullopt;
    };
    const Track done = track("t", DownloadState::done);
    // Builds a fresh menu and returns the file of its reveal item, or nothing when the menu has no
    // such item.
    const auto reveal = [&](bool hasSession) {
        const auto entries =
            TrackMenuBuilder::build({.tracks = {done}, .hasSession = hasSession, .localFile = localFile});
        const auto found = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
            return entry.action == TrackMenuBuilder::Action::reveal;
        });
        return found == entries.end() ? std::nullopt : found->file;
    };
    EXPECT_EQ(reveal(true), file);
    EXPECT_EQ(
        TrackMenuBuilder::build({.tracks = {done}, .hasSession = true, .localFile = localFile}).back().title,
        "Afficher dans le gestionnaire de fichiers")
        << "the last item";
    EXPECT_EQ(reveal(false), std::nullopt);
    // Must come after the checks that expect the file; the track still says done, so its state
    // alone is not enough to offer the item.
    std::filesystem::remove(file);
    EXPECT_EQ(reveal(true), std::nullopt) << "the file was deleted";
}

// --- The list model

TEST(TrackListModelTest, OfflineAvailabilityIsAskedOncePerTrackUntilInvalidated) {
    std::map<std::string, int> asked;
    TrackListModel model;
    // Counts the questions per track id, which is how the test tells a cached answer from a new
    // check.
    model.setAvailabilityCheck([&asked](const Track& track) {
        ++asked[track.id];
        return track.id == "here";
    });
    std::vector<Track> tracks;
    for (int row = 0; row < 500; ++row) {
        // Five hundred rows share two ids: 250 even rows are "away" and 250 odd rows are "here".
        tracks.push_back(track(row % 2 ? "here" : "away"));
    }
    model.setTracks(tracks);
    model.setHasSession(true);
    // Reads playability and opacity for each row, as a view would, so one pass makes a thousand
    // reads that may need the availability.
    const auto drawAll = [&model] {
        int playable = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            playable += model.data(model.index(row), TrackListModel::playableRole).toBool();
            model.data(model.index(row), TrackListModel::opacityRole);
        }
        return playable;
    };
    EXPECT_EQ(drawAll(), 500);
    EXPECT_TRUE(asked.empty()) << "online: nothing asked";

    // Created after the setup calls, so their signals are not counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setOnline(false);
    // Going offline changes all rows, yet one signal has to cover them instead of one per row.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(drawAll(), 250);
    drawAll();
    // After two passes each id was still asked once.
    EXPECT_EQ(asked, (std::map<std::string, int>{{"away", 1}, {"here", 1}}))
        << "one check per distinct track";

    // Drops the stored answers and also signals the rows; without that signal a view would keep
    // showing the old state.
    model.invalidateAvailability();
    EXPECT_EQ(changed.count(), 2);
    drawAll();
    EXPECT_EQ(asked, (std::map<std::string, int>{{"away", 2}, {"here", 2}}));
    // The stored answer for "here" is still positive, but the missing session overrides it.
    model.setHasSession(false);
    EXPECT_EQ(drawAll(), 0) << "offline without a session";
}

TEST(TrackListModelTest, TheCurrentTrackChangesOnlyItsRows) {
    TrackListModel model;
    // Two numbers for three tracks: the second is explicitly empty and the third is absent. The
    // absent one reads as -1.
    model.setTracks({track("a"), track("b"), track("a")}, {1, std::nullopt});
    EXPECT_EQ(model.data(model.index(0), TrackListModel::numberRole).toInt(), 1);
    EXPECT_EQ(model.data(model.index(2), TrackListModel::numberRole).toInt(), -1)
        << "missing numbers are none";
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setCurrentTrackID("a");
    // Fatal because the next line indexes the second signal. Its first argument is the top-left
    // index, here row 2, so the row of "b" in between is not part of the update.
    ASSERT_EQ(changed.count(), 2) << "both rows of the track";
    EXPECT_EQ(changed[1][0].value<QModelIndex>().row(), 2);
    EXPECT_TRUE(model.data(model.index(2), TrackListModel::isCurrentRole).toBool());
    EXPECT_FALSE(model.data(model.index(1), TrackListModel::isCurrentRole).toBool());
    // Setting the same id again must stay silent, so repeated updates cause no redraw.
    model.setCurrentTrackID("a");
    EXPECT_EQ(changed.count(), 2) << "unchanged";
}

} // namespace
} // namespace lyrelle
