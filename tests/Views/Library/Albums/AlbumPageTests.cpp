#include "Library/LibraryStore.hpp"
#include "Library/SQLiteConnection.hpp"
#include "Model/SessionFixture.hpp"
#include "Session/LibrarySession.hpp"
#include "Support/TableRows.hpp"
#include "Views/Library/Albums/AlbumPageVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>
#include <optional>

namespace lyrelle {
namespace {

// The album page in a window over an open session. The server's album "al0" holds t0, t1 and t2;
// the test makes it a two-disc album with a guest artist on t1, t2 alone on disc 2, t0 on this
// computer and t1 downloading (a row the session's downloads leave alone: they start queued rows).
class AlbumPageTest : public test::SessionViewFixture {
protected:
    AlbumPageTest() {
        store().transaction([](SQLiteConnection& db) {
            db.exec("UPDATE tracks SET disc_no = 1, track_no = 1, size_bytes = 100 WHERE id = 't0'");
            db.exec("UPDATE tracks SET disc_no = 1, track_no = NULL, size_bytes = 100, artist_id = 'ar1' "
                    "WHERE id = 't1'");
            db.exec("UPDATE tracks SET disc_no = 2, track_no = 1, size_bytes = 200 WHERE id = 't2'");
            db.exec("INSERT INTO downloads (track_id, state, rel_path, queued_at) VALUES "
                    "('t0', 'done', 'Les/al0/01.flac', 1), ('t1', 'downloading', NULL, 2)");
        });
    }

    // The page of `albumID` in a window, once its first load has ended.
    AlbumPageVM& open(const QByteArray& albumID) {
        window = &scene("Window { width: 900; height: 800\n AlbumPage { anchors.fill: parent; albumID: \"" +
                        albumID + "\" } }");
        page = find(window, QStringLiteral("albumPage"));
        vm = page->property("vm").value<AlbumPageVM*>();
        waitUntil([&] { return vm->loaded(); }, "the page loads");
        settle();
        return *vm;
    }

    // Writes the store as a sync would, and waits until the page's reload shows `state`.
    void changeStore(const char* sql, const char* state) {
        test::execute(store(), sql);
        model->setLibraryRevision(model->libraryRevision() + 1);
        waitUntil([&] { return vm->downloadState() == state; }, state);
        settle();
    }

    // The texts of the items named `name`, in the list's order.
    QStringList texts(const QString& name) const {
        QStringList found;
        collect(window->contentItem(), name, found);
        return found;
    }

    QQuickItem* page = nullptr;
    AlbumPageVM* vm = nullptr;

private:
    static void collect(QQuickItem* item, const QString& name, QStringList& found) {
        auto children = item->childItems();
        std::ranges::sort(children, [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        for (QQuickItem* child : children) {
            if (child->objectName() == name && child->isVisible()) {
                found.append(child->property("text").toString() + "+" +
                             QString::number(child->property("topPadding").toInt()));
            }
            collect(child, name, found);
        }
    }
};

TEST_F(AlbumPageTest, ATwoDiscAlbumShowsItsHeadingsRowsFactsAndFooter) {
    AlbumPageVM& page = open("al0");
    EXPECT_EQ(page.title(), find(window, "albumTitle")->property("text").toString());
    EXPECT_EQ(texts("discHeading"), (QStringList{"Disque 1+0", "Disque 2+14"}));
    EXPECT_TRUE(page.facts().contains(" · 3 titres · ")) << page.facts().toStdString();
    EXPECT_EQ(page.footer(), "Taille des fichiers originaux : 1\u00a0Ko · 1 sur 3 sur cet ordinateur");

    TrackListModel& rows = *page.list()->rows();
    ASSERT_EQ(rows.rowCount(), 3);
    const auto at = [&](int row, TrackListModel::Role role) { return rows.data(rows.index(row), role); };
    EXPECT_EQ(at(0, TrackListModel::numberRole).toInt(), 1);
    EXPECT_EQ(at(1, TrackListModel::numberRole).toInt(), 2) << "no number: its position";
    EXPECT_EQ(at(2, TrackListModel::numberRole).toInt(), 1);
    EXPECT_FALSE(at(0, TrackListModel::showArtistRole).toBool());
    EXPECT_TRUE(at(1, TrackListModel::showArtistRole).toBool()) << "the guest artist";
    EXPECT_FALSE(at(2, TrackListModel::showDividerRole).toBool());

    // t1 downloads: in progress, counted from the store's downloaded tracks.
    EXPECT_EQ(page.downloadState(), "inProgress");
    EXPECT_EQ(find(window, "albumDownloadText")->property("text").toString(), "1/3");
    EXPECT_TRUE(find(window, "albumDownloadRing")->isVisible());
    EXPECT_DOUBLE_EQ(page.fraction(), 100.0 / 400.0);
    // A picture for a person to look at, beside the other views' sheets.
    const QDir sheets(qEnvironmentVariable("LYRELLE_TEST_TMP", QDir::tempPath()) + "/view-sheets");
    sheets.mkpath(".");
    EXPECT_TRUE(window->grabWindow().save(sheets.filePath("album-two-discs-downloading.png")));
}

TEST_F(AlbumPageTest, AnUnknownAlbumIsNotFoundOnceLoaded) {
    AlbumPageVM& page = open("nope");
    EXPECT_TRUE(page.notFound());
    EXPECT_TRUE(find(window, "albumNotFound")->isVisible());
    EXPECT_FALSE(find(window, "albumTracks")->isVisible());
    EXPECT_EQ(page.title(), "");
}

TEST_F(AlbumPageTest, TheDownloadControlFollowsLiveProgressAndTheStore) {
    AlbumPageVM& page = open("al0");
    QQuickItem* control = find(window, "albumDownload");

    // Cancel passes the tracks active as drawn: t1 (downloading) and t2 (a live entry), never t0.
    model->setLiveProgress({{"t2", LiveProgress{100, 200, 10}}});
    EXPECT_DOUBLE_EQ(page.fraction(), 200.0 / 400.0);
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(*control));
    EXPECT_EQ(actions.calls.back(), "removeUnfinishedDownloads([t1, t2])");

    // Nothing active: not downloaded, and offline the control is off.
    model->setLiveProgress({});
    changeStore("UPDATE downloads SET state = 'paused' WHERE track_id = 't1'", "notDownloaded");
    EXPECT_TRUE(control->isEnabled());
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(*control));
    EXPECT_EQ(actions.calls.back(), "pinAlbum(al0)");
    model->setIsOnline(false);
    settle();
    EXPECT_FALSE(control->isEnabled());
    EXPECT_EQ(page.controlHelp(), "Indisponible hors ligne");
    model->setIsOnline(true);

    // Every track counted downloaded: complete, and removal asks first.
    changeStore("UPDATE downloads SET state = 'done', rel_path = 'x' WHERE track_id = 't1';"
                "INSERT INTO downloads (track_id, state, rel_path, queued_at) VALUES ('t2', 'done', 'y', 3)",
                "complete");
    const std::size_t before = actions.calls.size();
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(*control));
    settle();
    EXPECT_EQ(actions.calls.size(), before) << "only the confirmation";
    auto* dialog = find<QObject>(window, "removeDownloadDialog");
    ASSERT_TRUE(dialog->property("visible").toBool());
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(*find(dialog, "confirmationAction")));
    settle();
    EXPECT_EQ(actions.calls.back(), "unpinAlbum(al0)");
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_FALSE(page.confirmRemove());
}

TEST_F(AlbumPageTest, TheHeaderButtonsPlayShuffleFavourAndOpenTheArtist) {
    open("al0");
    const struct {
        const char* button;
        const char* call;
    } cases[] = {
        {"albumPlay", "play([t0, t1, t2], 0)"},
        {"albumShuffle", "playShuffled([t0, t1, t2])"},
        {"albumFavorite", "toggleAlbumFavorite(al0)"},
        {"albumArtistLink", "navigate(artist ar0)"},
    };
    for (const auto& each : cases) {
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(*find(window, each.button)));
        ASSERT_FALSE(actions.calls.empty()) << each.button;
        EXPECT_EQ(actions.calls.back(), each.call) << each.button;
    }
}

TEST_F(AlbumPageTest, TheEllipsisOpensTheAlbumMenuWhoseEntriesAct) {
    open("al0");
    QObject* accessible = test::accessibleOf(find(window, "albumMenuButton"));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->property("name").toString(), "Plus");
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(*find(window, "albumMenuButton")));
    settle();
    auto* menu = find<QObject>(window, "albumMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->property("visible").toBool());
    EXPECT_EQ(menu->property("count").toInt(), 9) << "dividers and the submenu included";
    EXPECT_TRUE(actions.calls.empty()) << "the menu opens nothing";

    vm->trigger(0); // "Lire": the album's tracks are read when it runs
    waitUntil([&] { return !actions.calls.empty(); }, "the album's tracks are read");
    EXPECT_EQ(actions.calls.back(), "play([t0, t1, t2], 0)");
}

// Without a session nothing loads: no title, no empty state, and the removal does nothing.
class AlbumPageWithoutSessionTest : public test::ViewFixture {};

TEST_F(AlbumPageWithoutSessionTest, StaysBlank) {
    QQuickWindow& shown = scene("Window { width: 900; height: 800\n AlbumPage { albumID: \"al0\" } }");
    auto* vm = find(&shown, "albumPage")->property("vm").value<AlbumPageVM*>();
    settle();
    EXPECT_FALSE(vm->loaded());
    EXPECT_EQ(vm->title(), "");
    EXPECT_FALSE(find(&shown, "albumNotFound")->isVisible());
    EXPECT_FALSE(find(&shown, "albumTracks")->isVisible());
    vm->setConfirmRemove(true);
    vm->confirmRemoval();
    EXPECT_FALSE(vm->confirmRemove());
    EXPECT_TRUE(actions.calls.empty());
}

} // namespace
} // namespace lyrelle
