#include "Views/Settings/SettingsWindowFixture.hpp"

namespace lyrelle {
namespace {

// The settings window driven by the keyboard alone.
class SettingsKeysTest : public test::SettingsWindowOver<test::ViewFixture> {
protected:
    QQuickWindow& openActive() {
        QQuickWindow& shown = open();
        shown.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&shown));
        return shown;
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(settingsWindow, key, modifiers);
        settle();
    }
    int currentTab() const { return item(QStringLiteral("settingsTabs"))->property("currentIndex").toInt(); }
    // Whether the focus ring drawn on `shown` is visible.
    static bool ringShown(QQuickItem* shown) {
        QQuickItem* ring = find(shown, QStringLiteral("focusFrame"));
        return ring && ring->isVisible();
    }
};

TEST_F(SettingsKeysTest, EscapeAndCtrlWCloseTheWindowButAnOpenPopupTakesEscapeFirst) {
    const std::pair<Qt::Key, Qt::KeyboardModifiers> closing[] = {{Qt::Key_Escape, Qt::NoModifier},
                                                                 {Qt::Key_W, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : closing) {
        QQuickWindow& window = openActive();
        press(key, modifiers);
        EXPECT_FALSE(window.isVisible()) << key;
    }

    QQuickWindow& window = openActive();
    click(QStringLiteral("outputPicker"));
    auto* popup = item(QStringLiteral("outputPicker"))->property("popup").value<QObject*>();
    ASSERT_TRUE(popup->property("opened").toBool());
    press(Qt::Key_Escape);
    EXPECT_FALSE(popup->property("visible").toBool());
    EXPECT_TRUE(window.isVisible()) << "the list took the key";
    press(Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// Ctrl+Tab and Ctrl+Shift+Tab (which the desktop sends as Backtab) go round the tabs and put the keys
// on the tab shown, which shows them; a tab that Tab reaches shows them too.
TEST_F(SettingsKeysTest, CtrlTabGoesRoundTheTabsAndTheFocusedTabShowsItsMark) {
    openActive();
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(currentTab(), 1);
    QQuickItem* downloads = item(QStringLiteral("tabTéléchargements"));
    EXPECT_TRUE(downloads->hasActiveFocus());
    EXPECT_TRUE(ringShown(downloads));
    EXPECT_TRUE(item(QStringLiteral("downloadSettings"))->isVisible());

    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(currentTab(), 0);
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(currentTab(), 4) << "round the first tab to the last";
    EXPECT_FALSE(ringShown(downloads));
    EXPECT_TRUE(ringShown(item(QStringLiteral("tabCompte"))));
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(currentTab(), 0) << "round the last tab to the first";

    // The mark follows Tab as well: away into the page, then back onto the tab.
    QQuickItem* audio = item(QStringLiteral("tabAudio"));
    press(Qt::Key_Tab);
    EXPECT_FALSE(audio->hasActiveFocus());
    EXPECT_FALSE(ringShown(audio));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(audio->hasActiveFocus());
    EXPECT_TRUE(ringShown(audio));
}

// Tab goes through the whole "Audio" page, and Space turns the equaliser on, whose bands lie below the
// fold: each control it
// reaches is scrolled into view.
TEST_F(SettingsKeysTest, EachControlTabReachesOnThePageScrollsIntoView) {
    openActive();
    auto* flickable = item(QStringLiteral("audioSettings"))->property("contentItem").value<QQuickItem*>();
    ASSERT_GT(flickable->property("contentHeight").toDouble(), flickable->height() * 1.5)
        << "the page is longer than the window";
    QQuickItem* lastBand = item(QStringLiteral("eqColumn10"));
    bool reachedLastBand = false;
    for (int presses = 0; presses < 60 && !reachedLastBand; ++presses) {
        press(Qt::Key_Tab);
        QQuickItem* focus = settingsWindow->activeFocusItem();
        ASSERT_NE(focus, nullptr);
        if (!flickable->isAncestorOf(focus)) {
            continue;
        }
        const QRectF shown = focus->mapRectToItem(flickable, QRectF(0, 0, focus->width(), focus->height()));
        EXPECT_GE(shown.top(), 0) << focus->objectName().toStdString() << " after " << presses + 1 << " Tab";
        EXPECT_LE(shown.bottom(), flickable->height())
            << focus->objectName().toStdString() << " after " << presses + 1 << " Tab";
        reachedLastBand = focus == lastBand || lastBand->isAncestorOf(focus);
        // The bands take the keys once the equaliser is on.
        if (focus->objectName() == "eqEnabledSwitch" && !focus->property("checked").toBool()) {
            press(Qt::Key_Space);
        }
    }
    EXPECT_TRUE(reachedLastBand);
}

} // namespace
} // namespace lyrelle
