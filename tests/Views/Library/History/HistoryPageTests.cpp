/*
 * Exercises the play history at three levels: the date texts, the list model that adds headings
 * and times to track rows, and the page in a window. In the page tests addPlays writes into the
 * store and announces the change, the view model reads the plays again, and the QML list shows the
 * model's roles. That reading does not finish within the call, so the tests wait for a visible
 * result before they compare. Expected days and times are Paris ones.
 */
#include "Library/LibraryStore.hpp"
#include "Library/SQLiteConnection.hpp"
#include "Session/LibrarySession.hpp"
#include "Views/Common/DateTexts.hpp"
#include "Views/Library/History/HistoryListModel.hpp"
#include "Views/Library/History/HistoryPageVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <algorithm>

namespace lyrelle {
namespace {

using Calls = std::vector<std::string>;

// A wall-clock time of 2025 in Paris.
Timestamp paris(int month, int day, int hour, int minute) {
    // The zone is given explicitly, so a test's instant does not move with the time zone of the
    // machine it runs on.
    const QDateTime time(QDate(2025, month, day), QTime(hour, minute), QTimeZone("Europe/Paris"));
    return Timestamp{double(time.toMSecsSinceEpoch()) / 1000};
}

// Locale and zone are separate arguments: the locale picks the wording and the clock style, the
// zone picks the day and the hour. Each is varied here while the other stays the same.
TEST(DateTextsTest, DaysAndTimesFollowTheLocaleAndTheZone) {
    const QLocale french("fr_FR");
    const QLocale american("en_US");
    const QTimeZone zone("Europe/Paris");
    const QTimeZone newYork("America/New_York");
    // Monday 3 March 2025, 00:00 in Paris: still Sunday evening in New York.
    const Timestamp monday = paris(3, 3, 0, 0);
    EXPECT_EQ(DateTexts::dayHeading(monday, french, zone), "lundi 3 mars");
    EXPECT_EQ(DateTexts::dayHeading(monday, american, zone), "Monday, March 3");
    // In early March New York is six hours behind Paris, so Paris midnight is 18:00 on Sunday 2
    // March there.
    EXPECT_EQ(DateTexts::dayHeading(monday, french, newYork), "dimanche 2 mars");
    EXPECT_EQ(DateTexts::dayHeading(paris(12, 25, 12, 0), french, zone), "jeudi 25 décembre");

    const Timestamp fivepast = paris(3, 10, 14, 5);
    EXPECT_EQ(DateTexts::shortTime(fivepast, french, zone), "14:05");
    EXPECT_EQ(DateTexts::shortTime(fivepast, american, zone), "2:05 PM");
    EXPECT_EQ(DateTexts::shortTime(fivepast, QLocale::c(), zone), "14:05") << "no seconds";
    // Five hours of difference here, not six: the United States moved to summer time on 9 March
    // 2025 and Paris had not yet, so 14:05 becomes 09:05.
    EXPECT_EQ(DateTexts::shortTime(fivepast, french, newYork), "09:05");
    // This is 0.4 ms before midnight. Rounding to the nearest millisecond would give 00:00 of the
    // next day, so the conversion has to round down to stay within 23:59.
    EXPECT_EQ(DateTexts::shortTime(Timestamp{monday.secondsSince1970 - 0.0004}, french, zone), "23:59")
        << "the minute that has begun";

    // One minute apart can be two days and almost 24 hours can be one. In New York the first pair
    // is 17:59 and 18:00 of the same Sunday, which is why the answer flips with the zone.
    EXPECT_FALSE(DateTexts::sameDay(paris(3, 2, 23, 59), monday, zone));
    EXPECT_TRUE(DateTexts::sameDay(paris(3, 2, 23, 59), monday, newYork));
    EXPECT_TRUE(DateTexts::sameDay(paris(3, 3, 23, 59), monday, zone));
}

TEST(DateTextsTest, TheTextsAreFrenchWhateverTheDesktopsLanguage) {
    // A default-constructed QLocale copies the current default. That default is shared by the
    // whole process, so it is put back at the end for the tests that run after this one.
    const QLocale before;
    // A French default keeps its own region, as fr_CA does, while other languages fall back to
    // fr_FR. Changing the default inside the loop also shows that the result is worked out anew on
    // each call.
    for (const auto& [user, used] : {std::pair{"en_US", "fr_FR"}, {"de_DE", "fr_FR"}, {"fr_CA", "fr_CA"}}) {
        QLocale::setDefault(QLocale(user));
        EXPECT_EQ(DateTexts::frenchLocale().name(), used) << user;
    }
    QLocale::setDefault(before);
}

TEST(HistoryListModelTest, EachDayHasOneHeadingAndEachPlayItsTime) {
    // The plays must be listed newest first, since a heading appears where the day differs from
    // the row above. In the third case the days 5, 3, 3, 1 give headings at rows 0, 1 and 3 and
    // none at row 2. The top padding is 0 for the heading of the first row and 18 for later ones.
    struct Row {
        const char* name;
        std::vector<Timestamp> plays; // newest first
        QStringList headings;         // per row: the text and its top padding, "" without one
        QStringList times;
    };
    const Row rows[] = {
        {"a minute apart across midnight",
         {paris(3, 3, 0, 0), paris(3, 2, 23, 59)},
         {"lundi 3 mars+0", "dimanche 2 mars+18"},
         {"00:00", "23:59"}},
        {"the same day",
         {paris(3, 3, 21, 40), paris(3, 3, 8, 5)},
         {"lundi 3 mars+0", ""},
         {"21:40", "08:05"}},
        {"a day back and forth",
         {paris(3, 5, 10, 0), paris(3, 3, 10, 0), paris(3, 3, 9, 0), paris(3, 1, 9, 0)},
         {"mercredi 5 mars+0", "lundi 3 mars+18", "", "samedi 1 mars+18"},
         {"10:00", "10:00", "09:00", "09:00"}},
        {"nothing", {}, {}, {}},
    };
    for (const Row& row : rows) {
        TrackListModel tracks;
        // The history model works on the track list it is given and fills it through setItems, so
        // the track list is declared first and outlives it.
        HistoryListModel history(tracks);
        std::vector<std::pair<PlayRecord, Track>> items;
        for (const Timestamp playedAt : row.plays) {
            // The id comes from the position, which gives each row a distinct title to match
            // against its item below.
            const std::string id = "t" + std::to_string(items.size());
            items.emplace_back(PlayRecord{.id = "p" + id, .trackID = id, .playedAt = playedAt},
                               Track{.id = id, .title = "Titre " + id});
        }
        history.setItems(items, QLocale("fr_FR"), QTimeZone("Europe/Paris"));

        QStringList headings;
        QStringList times;
        for (int index = 0; index < history.rowCount(); ++index) {
            const QModelIndex at = history.index(index, 0);
            const QString heading = at.data(TrackListModel::headingTextRole).toString();
            // A row without a heading is reduced to an empty string, so its padding is left out of
            // the comparison.
            headings.append(heading.isEmpty()
                                ? QString()
                                : heading + "+" + at.data(TrackListModel::headingTopPaddingRole).toString());
            times.append(at.data(HistoryListModel::timeTextRole).toString());
            // The history model must pass on the roles of the track list besides its own, because
            // a row is drawn from both.
            EXPECT_EQ(at.data(TrackListModel::titleRole).toString().toStdString(),
                      items[std::size_t(index)].second.title)
                << row.name << ": the track's own roles";
        }
        EXPECT_EQ(headings, row.headings) << row.name;
        EXPECT_EQ(times, row.times) << row.name;
        // The underlying list must hold one track per play, otherwise a row's index would start
        // another track than the one shown.
        EXPECT_EQ(tracks.tracks().size(), row.plays.size()) << row.name << ": what a row plays";
    }
    TrackListModel tracks;
    const QHash<int, QByteArray> names = HistoryListModel(tracks).roleNames();
    // QML delegates reach data by these names, so a renamed role would break the page without a
    // compile error. The last two names belong to the track list and must survive the added ones.
    for (const char* role : {"timeText", "headingText", "headingTopPadding", "trackId", "title"}) {
        EXPECT_TRUE(names.values().contains(role)) << role;
    }
}

TEST(HistoryListModelTest, NewTimesOfTheSameRowsAreAnnouncedWithoutAReset) {
    TrackListModel tracks;
    HistoryListModel rows(tracks);
    // Track id and play id are the same for each minute passed, so two lists differ in the time
    // alone.
    const auto playedAt = [](int minute) {
        return std::vector<std::pair<PlayRecord, Track>>{
            {PlayRecord{.playedAt = paris(3, 1, 10, minute)}, Track{.id = "t1"}}};
    };
    const QTimeZone zone("Europe/Paris");
    rows.setItems(playedAt(0), DateTexts::frenchLocale(), zone);
    // The spies are attached after the first fill, whose signals therefore do not count.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    // A reset would make the view rebuild its rows, so a changed time has to arrive as dataChanged
    // on the existing row.
    rows.setItems(playedAt(1), DateTexts::frenchLocale(), zone);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(rows.index(0, 0).data(HistoryListModel::timeTextRole).toString(), "10:01");
    // Setting equal contents again must stay silent. The spy's count is cumulative, so it remains
    // 1.
    rows.setItems(playedAt(1), DateTexts::frenchLocale(), zone);
    EXPECT_EQ(changes.count(), 1) << "nothing new";
}

// The history page in a window over the server double's account (tracks t0 to t6), with the plays
// each test stores.
class HistoryPageTest : public test::SessionViewFixture {
protected:
    void addPlays(const std::vector<std::pair<std::string, Timestamp>>& plays) {
        // One transaction holds the whole batch, so a reload finds either none or all of these
        // plays.
        store().transaction([&](SQLiteConnection& db) {
            for (const auto& [trackID, playedAt] : plays) {
                // The counter runs on over several calls in one test, so a later batch gets fresh
                // ids: after p1 to p3 comes p4.
                db.run("INSERT INTO plays (id, track_id, played_at, synced) VALUES (?, ?, ?, 1)",
                       {"p" + std::to_string(++added), trackID, playedAt.secondsSince1970});
            }
        });
        // An open page learns of the new rows through this call, so it has to come after the
        // transaction has ended.
        store().notifyChanged();
    }

    // Must run before the helpers below are used, because it sets the window and the view model
    // they read. Plays stored beforehand are part of the first load, later ones arrive with a
    // reload.
    void showPage() {
        shown = &scene(R"(
            Window {
                width: 900; height: 500; color: "white"
                HistoryView { objectName: "page"; anchors.fill: parent }
            })");
        vm = find<HistoryPageVM>(shown, "historyPageVM");
        waitUntil([&] { return vm->loaded(); }, "the first load");
        settle();
    }
    std::vector<Track> listed() const { return vm->list()->rows()->tracks(); }
    // The visible items named `name` in the list, from the top.
    std::vector<QQuickItem*> shownItems(const QString& name) const {
        std::vector<QQuickItem*> found;
        // The search starts at the list's contentItem, since that is where a Qt Quick list view
        // places its delegates.
        collect(find(shown, "historyList")->property("contentItem").value<QQuickItem*>(), name, found);
        // The order of child items need not be their order on screen, so the position in the scene
        // decides.
        std::ranges::sort(found, {}, [](QQuickItem* item) { return item->mapToScene({0, 0}).y(); });
        return found;
    }
    // Their texts, each followed by "+" and `property` when one is named.
    QStringList shownTexts(const QString& name, const char* property = nullptr) const {
        // With "topPadding" a heading reads like "lundi 3 mars+0"; without a property the plain
        // text is returned.
        QStringList texts;
        for (QQuickItem* item : shownItems(name)) {
            texts.append(item->property("text").toString() +
                         (property ? "+" + item->property(property).toString() : QString()));
        }
        return texts;
    }
    // Walks the tree depth first and goes on below a match or a hidden item too. isVisible already
    // accounts for hidden parents, so items inside them are not collected.
    static void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name && child->isVisible()) {
                found.push_back(child);
            }
            collect(child, name, found);
        }
    }

    int added = 0;
    QQuickWindow* shown = nullptr;
    HistoryPageVM* vm = nullptr;
};

TEST_F(HistoryPageTest, PlaysAroundMidnightShowUnderTwoDaysWithTheirTimes) {
    // Stored oldest first, to show that the page does the sorting. The two plays of 3 March share
    // one heading, and t0, a minute before midnight, gets the second.
    addPlays({{"t0", paris(3, 2, 23, 59)}, {"t1", paris(3, 3, 0, 0)}, {"t2", paris(3, 3, 0, 30)}});
    showPage();
    EXPECT_EQ(find(shown, "page")->property("title").toString(), "Écoutés récemment");
    EXPECT_FALSE(find(shown, "historyEmptyState")->isVisible());
    EXPECT_EQ(shownTexts("dayHeading", "topPadding"), (QStringList{"lundi 3 mars+0", "dimanche 2 mars+18"}));
    EXPECT_EQ(shownTexts("playTime"), (QStringList{"00:30", "00:00", "23:59"}));
    // Each time sits beside its play's row.
    const std::vector<QQuickItem*> times = shownItems("playTime");
    const std::vector<QQuickItem*> rows = shownItems("trackRow");
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(rows[index]->property("index").toInt(), int(index));
        // Times and rows were sorted by height separately, so equal indexes belong together. One
        // pixel of difference is allowed between the centres.
        EXPECT_NEAR(centre(*times[index]).y(), centre(*rows[index]).y(), 1);
        EXPECT_LT(times[index]->mapToScene({0, 0}).x(), rows[index]->mapToScene({0, 0}).x());
    }
    // A picture for a person to look at, beside the other views' sheets.
    const QDir sheets(qEnvironmentVariable("LYRELLE_TEST_TMP", QDir::tempPath()) + "/view-sheets");
    sheets.mkpath(".");
    // Only the saving is checked; the picture's content is not compared with anything.
    EXPECT_TRUE(shown->grabWindow().save(sheets.filePath("history-midnight.png")));
}

TEST_F(HistoryPageTest, ARepeatedTrackHasARowPerPlayAndARowPlaysTheWholeListFromItself) {
    addPlays({{"t3", paris(3, 3, 9, 0)},
              {"t5", paris(3, 3, 10, 0)},
              {"t3", paris(3, 3, 11, 0)},
              {"t3", paris(3, 4, 8, 0)}});
    showPage();
    // Newest first: t3 of 4 March, then t3 at 11:00, t5 at 10:00 and t3 at 09:00. Repeated plays
    // are not merged.
    ASSERT_EQ(test::FakeAppActions::ids(listed()), "[t3, t3, t5, t3]");
    QQuickItem* third = nullptr;
    for (QQuickItem* row : shownItems("trackRow")) {
        // Looks for index 3, the fourth row from the top, which is the play at 09:00.
        if (row->property("index").toInt() == 3) {
            third = row;
        }
    }
    ASSERT_NE(third, nullptr);
    QTest::mouseDClick(shown, Qt::LeftButton, {}, centre(*third));
    // The start is passed as a position because the id t3 occurs three times and could not tell
    // which row was clicked.
    EXPECT_EQ(actions.calls, (Calls{"play([t3, t3, t5, t3], 3)"}));
}

TEST_F(HistoryPageTest, TheNewestPlaysOfKnownTracksShowWhateverTheFilter) {
    // 305 plays a minute apart, the newest of a track the store no longer holds.
    std::vector<std::pair<std::string, Timestamp>> plays;
    for (int minute = 0; minute < 305; ++minute) {
        // Minute 304 is the newest and names a track that is not in the store. The others cycle
        // through t0 to t6, so minute 303 is t2, as 303 = 43 × 7 + 2.
        plays.emplace_back(minute == 304 ? "deleted" : "t" + std::to_string(minute % 7),
                           paris(3, 1, minute / 60, minute % 60));
    }
    addPlays(plays);
    showPage();
    // The limit applies before unknown tracks are dropped: minutes 5 to 304 make 300 plays, and
    // losing minute 304 leaves 299. The gap is not filled with minute 4.
    ASSERT_EQ(listed().size(), 299u) << "the 300 newest, less the unknown track's";
    EXPECT_EQ(listed().front().id, "t2") << "minute 303";
    EXPECT_EQ(listed().back().id, "t5") << "minute 5";
    EXPECT_EQ(vm->rows()->index(0, 0).data(HistoryListModel::timeTextRole).toString(), "05:03");

    // Offline no track of the list is on this computer: every play still shows, also the one
    // recorded offline, at the top.
    app.setIsOnline(false);
    addPlays({{"t6", paris(3, 1, 5, 5)}});
    // The first entry was t2 until now, so t6 at the top can only come from a reload.
    waitUntil([&] { return listed().front().id == "t6"; }, "the reload offline");
    // The new play takes one of the 300 places and pushes out minute 5. The unknown track still
    // uses up a place, so the size stays 299.
    EXPECT_EQ(listed().size(), 299u);
    EXPECT_EQ(listed().back().id, "t6") << "minute 6";
}

TEST_F(HistoryPageTest, NoPlayShowsTheEmptyState) {
    showPage();
    EXPECT_TRUE(vm->showsEmptyState());
    EXPECT_TRUE(find(shown, "historyEmptyState")->isVisible());
    EXPECT_FALSE(find(shown, "historyList")->isVisible());
    EXPECT_EQ(find(shown, "emptyTitle")->property("text").toString(), "Rien d’écouté pour l’instant");
    EXPECT_EQ(find(shown, "emptyMessage")->property("text").toString(),
              "Les titres écoutés sur cet ordinateur apparaissent ici, y compris hors ligne ; ils sont "
              "envoyés au cluster à la prochaine synchronisation.");
    // A play recorded while the page shows appears with the reload that follows.
    addPlays({{"t1", paris(3, 3, 12, 0)}});
    // The list was empty before, so a size of 1 marks the end of the reload.
    waitUntil([&] { return listed().size() == 1; }, "the reload");
    settle();
    EXPECT_FALSE(find(shown, "historyEmptyState")->isVisible());
}

} // namespace
} // namespace lyrelle
