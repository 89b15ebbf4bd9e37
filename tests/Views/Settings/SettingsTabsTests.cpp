/*
 * Walks through the settings window's tabs and checks each against `SettingsTabs::table()`. Tabs
 * are found by title and pages by position, so the loaders must stand in the table's order. Each
 * round clicks a tab, lets the window settle, then compares the current index, the loaded page and
 * the visibility of all the loaders.
 */
#include "Views/Common/ModuleFile.hpp"
#include "Views/Settings/SettingsTabs.hpp"
#include "Views/Settings/SettingsWindowFixture.hpp"

#include <QQmlProperty>

namespace lyrelle {
namespace {

using SettingsTabsTest = test::SettingsWindowOver<test::ViewFixture>;

// The pages' loaders, in the tabs' order.
std::vector<QQuickItem*> pageLoaders(QQuickItem* pages) {
    std::vector<QQuickItem*> loaders;
    for (QQuickItem* child : pages->childItems()) {
        // Other children are passed over, so that positions in the result match rows of the table.
        if (child->inherits("QQuickLoader")) {
            loaders.push_back(child);
        }
    }
    return loaders;
}

TEST_F(SettingsTabsTest, EachTabOfTheTableShowsItsTitleSymbolAndPage) {
    open();
    const auto table = SettingsTabs::table();
    EXPECT_EQ(item(QStringLiteral("settingsTabs"))->property("count").toInt(), int(table.size()));
    const std::vector<QQuickItem*> loaders = pageLoaders(item(QStringLiteral("settingsPages")));
    // Stops here on a mismatch, since `loaders[at]` below is not bounds-checked.
    ASSERT_EQ(loaders.size(), table.size());
    for (std::size_t at = 0; at < table.size(); ++at) {
        const QString title = QString::fromUtf8(table[at].title);
        SCOPED_TRACE(title.toStdString());
        QQuickItem* tab = item(QStringLiteral("tab") + title);
        EXPECT_EQ(tab->property("text").toString(), title);
        // The closing `?` ends the symbol's name, so a longer name with the same beginning does
        // not pass.
        EXPECT_TRUE(
            QQmlProperty::read(tab, QStringLiteral("icon.source"))
                .toUrl()
                .toString()
                .startsWith(QStringLiteral("image://symbol/") + QString::fromUtf8(table[at].symbol) + u'?'));
        QTest::mouseClick(settingsWindow, Qt::LeftButton, {}, centre(*tab));
        settle();
        EXPECT_EQ(item(QStringLiteral("settingsTabs"))->property("currentIndex").toInt(), int(at));
        QQuickItem* loader = loaders[at];
        EXPECT_EQ(loader->property("source").toUrl(), moduleFile(table[at].page));
        auto* page = loader->property("item").value<QQuickItem*>();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        for (std::size_t other = 0; other < loaders.size(); ++other) {
            // Exactly one page shows: the clicked tab's, with the previous one hidden again.
            EXPECT_EQ(loaders[other]->isVisible(), other == at);
        }
    }
}

} // namespace
} // namespace lyrelle
