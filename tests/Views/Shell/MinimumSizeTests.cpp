#include "Library/LibraryStore.hpp"
#include "Library/SQLiteConnection.hpp"
#include "Views/ViewFixture.hpp"

#include <QQuickItem>
#include <functional>

namespace lyrelle {
namespace {

// The main window at its minimum size over the server double's account, with a playlist.
class MinimumSizeTest : public test::SessionViewFixture {
protected:
    // The names (or texts) of the shown buttons that reach, across, beyond the window or beyond an
    // item around them that clips. Shelves that scroll sideways are left out: their cards go past
    // the edge on purpose.
    std::vector<std::string> cutButtons() const {
        std::vector<std::string> cut;
        std::deque<QQuickItem*> open{window->contentItem()};
        while (!open.empty()) {
            QQuickItem* next = open.front();
            open.pop_front();
            if (!next->isVisible() || scrollsSideways(next)) {
                continue;
            }
            if (next->inherits("QQuickAbstractButton") && next->width() > 0 && !inside(*next)) {
                cut.push_back(next->objectName().isEmpty() ? next->property("text").toString().toStdString()
                                                           : next->objectName().toStdString());
            }
            for (QQuickItem* child : next->childItems()) {
                open.push_back(child);
            }
        }
        return cut;
    }
    static bool scrollsSideways(const QQuickItem* item) {
        return item->inherits("QQuickFlickable") &&
               item->property("contentWidth").toReal() > item->width() + 1;
    }
    bool inside(const QQuickItem& button) const {
        const QRectF bounds = button.mapRectToScene(QRectF(0, 0, button.width(), button.height()));
        if (bounds.left() < -0.5 || bounds.right() > window->width() + 0.5) {
            return false;
        }
        for (const QQuickItem* around = button.parentItem(); around; around = around->parentItem()) {
            if (around->clip()) {
                const QRectF clip = around->mapRectToScene(QRectF(0, 0, around->width(), around->height()));
                if (bounds.left() < clip.left() - 0.5 || bounds.right() > clip.right() + 0.5) {
                    return false;
                }
            }
        }
        return true;
    }
    bool shown(const char* name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
};

TEST_F(MinimumSizeTest, EveryPageKeepsItsButtonsInsideTheWindow) {
    using Kind = SidebarItem::Kind;
    const QString playlistID = QString::fromStdString(store().createPlaylist("Liste", {}));
    load();
    window->resize(940, 600);
    settle();
    ASSERT_EQ(window->width(), 940);

    const auto section = [&](Kind kind, QString id = {}) {
        return [this, kind, id] {
            app.setPath({});
            app.setSelection(SidebarItem{kind, id});
        };
    };
    const struct {
        const char* page;
        std::function<void()> show;
        // An item that the page shows once it has loaded.
        const char* loaded;
    } pages[] = {
        {"home", section(Kind::home), "homeGreeting"},
        {"albums", section(Kind::albums), "albumCard"},
        {"artists", section(Kind::artists), "artistCell"},
        {"tracks", section(Kind::tracks), "trackRow"},
        {"favorites", section(Kind::favorites), "favoritesPage"},
        {"history", section(Kind::history), "historyPage"},
        {"downloads", section(Kind::downloads), "pageTitle"},
        {"admin", section(Kind::admin), "pageTitle"},
        {"playlist", section(Kind::playlist, playlistID), "playlistMenuButton"},
        {"search", [&] { app.setSearchText(QStringLiteral("a")); }, "searchResults"},
        {"album",
         [&] {
             app.setSearchText({}), app.navigate(Route{Route::Kind::album, "al0"});
         },
         "albumMenuButton"},
        {"artist",
         [&] {
             app.navigate(Route{Route::Kind::artist, "ar0"});
         },
         "artistPlay"},
    };
    for (const auto& each : pages) {
        each.show();
        waitUntil([&] { return shown(each.loaded); }, each.page);
        settle();
        EXPECT_EQ(cutButtons(), std::vector<std::string>{}) << each.page;
    }
}

// The home page's recently played tracks, beside the sidebar at the window's smallest width: each
// row leaves its title room enough to show whole.
TEST_F(MinimumSizeTest, TheHomePageShowsTheRecentTitlesWhole) {
    store().transaction([](SQLiteConnection& db) {
        int second = 0;
        for (const char* track : {"t0", "t1", "t2", "t3", "t4", "t5"}) {
            db.exec("INSERT INTO plays (id, track_id, played_at) VALUES ('p" + std::to_string(second) +
                    "', '" + track + "', " + std::to_string(1700000000 + second) + ")");
            ++second;
        }
    });
    load();
    window->resize(940, 600);
    app.setSelection(SidebarItem{SidebarItem::Kind::home, {}});
    waitUntil([&] { return shown("homeRecentlyPlayed"); }, "the recent tracks show");
    settle();
    int rows = 0;
    for (QQuickItem* row : find("homeRecentlyPlayedGrid")->childItems()) {
        if (row->objectName() == "trackRow") {
            ++rows;
            // A row is as wide as it needs to be to show its title whole at its implicit width.
            EXPECT_GE(row->width(), row->implicitWidth())
                << row->property("accessibleName").toString().toStdString();
        }
    }
    EXPECT_EQ(rows, 6);
}

} // namespace
} // namespace lyrelle
