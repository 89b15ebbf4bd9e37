/*
 * Creates the pages and screens of the page table in a real QML engine, then checks that the two
 * list models feeding the window name those same pages. The cases come from the table and from the
 * meta-enums of sections and routes, so a new enum key without a page fails here without anyone
 * extending the test. Both halves compare against PageTable::source and PageTable::properties.
 */
#include "Model/Route.hpp"
#include "Model/SidebarItem.hpp"
#include "Views/Shell/DetailRootListModel.hpp"
#include "Views/Shell/PageTable.hpp"
#include "Views/Shell/RouteStackListModel.hpp"
#include "Views/ViewFixture.hpp"

#include <QMetaEnum>
#include <memory>

namespace lyrelle {
namespace {

class PageTableTest : public test::ViewFixture {
protected:
    // Makes `page` in the real engine with an id, as the main window does; a failure names the page.
    void make(const PageTable::Page& page) {
        SCOPED_TRACE(page.file);
        QQmlComponent component(engine.get(), PageTable::source(page));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        const std::unique_ptr<QObject> made(
            component.createWithInitialProperties(PageTable::properties(page, QStringLiteral("id1"))));
        // A failed assertion leaves only this helper, so the caller's loop still goes on to the
        // next page.
        ASSERT_NE(made, nullptr) << component.errorString().toStdString();
        if (page.idProperty) {
            EXPECT_EQ(made->property(page.idProperty).toString(), "id1");
        }
        // The page lives until the end of this method, so its pending events must run here, while
        // it still exists.
        settle();
    }
};

TEST_F(PageTableTest, EveryPageAndScreenLoadsInTheEngineAndEveryRootAndRouteHasOne) {
    for (const auto pages : {PageTable::rootPages(), PageTable::routePages(), PageTable::screens()}) {
        for (const PageTable::Page& page : pages) {
            make(page);
        }
    }

    // The lists' rows name the table's pages: the search page, each section's and each route's.
    DetailRootListModel roots;
    std::vector<DetailRoot> shown{{std::nullopt}};
    const QMetaEnum sections = QMetaEnum::fromType<SidebarItem::Kind>();
    // The enum's value is read through the meta-enum, since a key's position need not equal its
    // value.
    for (int at = 0; at < sections.keyCount(); ++at) {
        shown.push_back({SidebarItem{SidebarItem::Kind(sections.value(at)), QStringLiteral("p1")}});
    }
    for (const DetailRoot& root : shown) {
        roots.setRoot(root);
        const QModelIndex row = roots.index(0);
        const PageTable::Page* page = PageTable::find(PageTable::rootPages(), root.page());
        ASSERT_NE(page, nullptr) << root.page().toStdString();
        EXPECT_EQ(roots.data(row, DetailRootListModel::pageRole).toUrl(), PageTable::source(*page));
        EXPECT_EQ(roots.data(row, DetailRootListModel::pagePropertiesRole).toMap(),
                  PageTable::properties(*page, QStringLiteral("p1")));
    }
    RouteStackListModel routes;
    const QMetaEnum kinds = QMetaEnum::fromType<Route::Kind>();
    for (int at = 0; at < kinds.keyCount(); ++at) {
        routes.setRoutes({Route{Route::Kind(kinds.value(at)), QStringLiteral("r1")}});
        // The lookup uses the enumerator's own name, so Route::Kind::album needs a route page
        // found under "album".
        const PageTable::Page* page =
            PageTable::find(PageTable::routePages(), QString::fromLatin1(kinds.key(at)));
        ASSERT_NE(page, nullptr) << kinds.key(at);
        ASSERT_NE(page->idProperty, nullptr) << kinds.key(at) << ": a route's page shows one item";
        EXPECT_EQ(routes.data(routes.index(0), RouteStackListModel::pageRole).toUrl(),
                  PageTable::source(*page));
        EXPECT_EQ(routes.data(routes.index(0), RouteStackListModel::pagePropertiesRole).toMap(),
                  PageTable::properties(*page, QStringLiteral("r1")));
    }
}

} // namespace
} // namespace lyrelle
