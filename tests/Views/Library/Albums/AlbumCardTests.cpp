/*
 * Draws two albums as cards, hovers and clicks them, and checks their look, their layout and the
 * operations recorded. The constructor fills the view model directly, since there is no session to
 * load albums from, and `card` then finds a card by its index. Most tests use the grid of the
 * constructor's window; the last one hands the same view model to a shelf in a second window.
 */
#include "Views/Library/Albums/AlbumsPageVM.hpp"
#include "Views/MessageLog.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>
#include <QSignalSpy>

namespace lyrelle {
namespace {

// Album cards in a grid over a model without a session, with recorded operations.
class AlbumCardTest : public test::ViewFixture {
protected:
    AlbumCardTest() {
        shown = &scene(R"(
            Window {
                width: 760; height: 600; color: "white"
                AlbumsPageVM { id: albums; objectName: "albums"; context: AppContext }
                AlbumGrid { anchors.fill: parent; vm: albums }
            })");
        vm = find<AlbumsPageVM>(shown, "albums");
        // The two albums differ where the tests look: this one has a year and all 12 of its tracks
        // downloaded, the other has neither a year nor a download count. Their order here gives
        // the indexes 0 and 1.
        Album full{.id = "al1",
                   .title = "Premier",
                   .year = 1999,
                   .artistID = "ar1",
                   .artistName = "Artiste",
                   .trackCount = 12,
                   .downloadedCount = 12};
        Album none{.id = "al2", .title = "Second", .artistID = "ar2", .artistName = "Autre", .trackCount = 3};
        vm->albums()->setAlbums({full, none});
        // The pointer starts outside the cards.
        QTest::mouseMove(shown, QPoint(750, 590));
        settle();
    }

    // Goes from the grid's content item to its cells and from each cell to its card. The index
    // property is compared because the order of the child items need not be that of the albums.
    // Returns null when no card has that index.
    QQuickItem* card(int at) const {
        for (QQuickItem* cell : find<QQuickItem>(shown, "albumGrid")
                                    ->property("contentItem")
                                    .value<QQuickItem*>()
                                    ->childItems()) {
            for (QQuickItem* item : cell->childItems()) {
                if (item->objectName() == "albumCard" && item->property("index").toInt() == at) {
                    return item;
                }
            }
        }
        return nullptr;
    }

    QQuickWindow* shown = nullptr;
    AlbumsPageVM* vm = nullptr;
};

TEST_F(AlbumCardTest, HoverShowsThePlayButtonAndDeepensTheShadow) {
    QQuickItem* first = card(0);
    ASSERT_NE(first, nullptr);
    QQuickItem* play = find(first, "albumPlayButton");
    EXPECT_FALSE(play->isVisible());
    EXPECT_DOUBLE_EQ(find(first, "albumShadow")->opacity(), 0.14);
    EXPECT_EQ(find(first, "albumSubtitle")->property("text").toString(), "Artiste · 1999");
    EXPECT_EQ(first->property("accessibleName").toString(), "Premier, Artiste");

    // The pointer rests on the title and not on the button, so this shows that hovering another
    // part of the card reveals the button.
    hover(find(first, "albumTitle"));
    EXPECT_TRUE(play->isVisible());
    // A visible button may still be fading or growing; full opacity and scale show that it has
    // arrived.
    EXPECT_DOUBLE_EQ(play->opacity(), 1);
    EXPECT_DOUBLE_EQ(play->scale(), 1);
    EXPECT_DOUBLE_EQ(find(first, "albumShadow")->opacity(), 0.28);
    EXPECT_FALSE(find(card(1), "albumPlayButton")->isVisible());

    // Moving straight to the neighbour must undo both changes on the first card: the button hides
    // and the shadow goes from 0.28 back to 0.14.
    hover(card(1));
    EXPECT_FALSE(play->isVisible());
    EXPECT_DOUBLE_EQ(find(first, "albumShadow")->opacity(), 0.14);
}

TEST_F(AlbumCardTest, TheBadgeShowsOnlyWithDownloads) {
    QQuickItem* badge = find(card(0), "albumBadge");
    EXPECT_TRUE(badge->isVisible());
    // The first album has 12 of 12 tracks downloaded, so its badge is the filled one.
    EXPECT_EQ(badge->property("name").toString(), "arrow.down.circle.fill");
    EXPECT_FALSE(find(card(1), "albumBadge")->isVisible());
}

TEST_F(AlbumCardTest, WithoutASessionOnlyOpeningAndTheArtistAct) {
    EXPECT_TRUE(vm->loaded()) << "the load without a session ends at once";
    hover(card(0));
    // The play button plays nothing without a session, and does not open the album.
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(card(0), "albumPlayButton")));
    settle();
    EXPECT_TRUE(actions.calls.empty());

    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(card(0), "albumTitle")));
    // The title of one card and the artwork of the other are clicked, so both are shown to open
    // their own album.
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(card(1), "albumArtwork")));
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"navigate(album al1)", "navigate(album al2)"}));
    actions.calls.clear();

    // Every item of the menu, the submenu (empty) aside.
    for (int entry = 0; entry < 9; ++entry) {
        // `trigger` takes an entry number and no album, so the menu is asked for row 0 before each
        // one.
        vm->menuFor(0);
        vm->trigger(entry);
    }
    settle();
    // Of the nine entries tried, going to the artist is the one that records a call here; the
    // others need a session.
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"navigate(artist ar1)"}));
}

TEST_F(AlbumCardTest, ASecondaryClickOpensTheAlbumMenu) {
    // The playlists are set before the menu opens, so that its submenu has entries to list.
    app.setPlaylists({Playlist{.id = "p1", .name = "Rock"}, Playlist{.id = "p2", .name = "Jazz"}});
    QTest::mouseClick(shown, Qt::RightButton, {}, centre(*find(card(0), "albumArtwork")));
    settle();
    auto* menu = find<QObject>(shown, "albumMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->property("visible").toBool());
    EXPECT_EQ(menu->property("count").toInt(), 9) << "dividers and the submenu included";
    EXPECT_TRUE(actions.calls.empty()) << "the menu opens nothing";
    EXPECT_EQ(test::misalignedItems(menu), "");

    // A playlist of the submenu, clicked, is the one chosen.
    const test::MessageLog log;
    // The menu is held as a plain QObject, so its signal is named by text instead of by a member
    // pointer.
    QSignalSpy chosen(menu, SIGNAL(chosen(int, int)));
    QQuickItem* add = test::menuItemTitled(menu, "Ajouter à une liste");
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*add));
    settle();
    // The submenu is an object of its own, reached through the item that opens it.
    QQuickItem* jazz = test::menuItemTitled(add->property("subMenu").value<QObject*>(), "Jazz");
    ASSERT_NE(jazz, nullptr);
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*jazz));
    settle();
    // The expected numbers are looked up by title in the view model's menu, so the test holds if
    // entries are added or moved.
    const auto [entry, child] = test::entryTitled(vm->menuFor(0), "Jazz");
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0], (QVariantList{entry, child}));
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

TEST_F(AlbumCardTest, TheColumnCountFollowsTheWidth) {
    auto* grid = find(shown, "albumGrid");
    // The grid reaches 20 past the columns' space: 4 columns of 170 in 740, each card centred in
    // its column.
    shown->setWidth(760);
    settle();
    // Four columns of 170 with three gaps of 20 make 740. A cell is a column with its gap, 170 +
    // 20 = 190, so card 1 sits in the cell at 190. The 5 inside it centres a card of 160 in its
    // column of 170.
    EXPECT_EQ(grid->property("columns").toInt(), 4);
    EXPECT_DOUBLE_EQ(grid->property("cellWidth").toDouble(), 190);
    EXPECT_DOUBLE_EQ(card(1)->parentItem()->x(), 190);
    EXPECT_DOUBLE_EQ(card(1)->x(), 5);
    shown->setWidth(500);
    settle();
    EXPECT_EQ(grid->property("columns").toInt(), 2);
    // Saved for a person to look at; the result is not checked.
    shown->grabWindow().save(QDir::temp().filePath("lyrelle-album-grid.png"));
}

TEST_F(AlbumCardTest, TheShelfRowsCardsOf150Points18Apart) {
    QQuickWindow& row = scene(R"(
        Window {
            width: 400; height: 300
            property alias albums: shelf.vm
            AlbumShelf { id: shelf; objectName: "shelf"; width: parent.width; height: implicitHeight }
        })");
    // The view model comes from the constructor's window, so the shelf shows the same two albums.
    row.setProperty("albums", QVariant::fromValue(static_cast<QObject*>(vm)));
    settle();
    std::vector<QQuickItem*> cards;
    for (QQuickItem* item : find(&row, "shelf")->property("contentItem").value<QQuickItem*>()->childItems()) {
        // The content item may hold other children than cards, so they are picked by name, then
        // sorted by x to compare neighbours.
        if (item->objectName() == "albumCard") {
            cards.push_back(item);
        }
    }
    ASSERT_EQ(cards.size(), 2U);
    std::ranges::sort(cards, {}, &QQuickItem::x);
    EXPECT_DOUBLE_EQ(cards[0]->width(), 150);
    // The width of a card and the gap: 150 + 18 = 168.
    EXPECT_DOUBLE_EQ(cards[1]->x() - cards[0]->x(), 168);
    EXPECT_DOUBLE_EQ(find(cards[0], "albumArtwork")->height(), 150);
}

} // namespace
} // namespace lyrelle
