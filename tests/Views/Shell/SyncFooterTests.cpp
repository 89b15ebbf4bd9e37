/*
 * Pins the footer at two levels. The rule functions are called directly with a status, a locale
 * and a time zone, and give the dot's tint, the text and whether a sync may start. The QML footer
 * is then loaded in a small window and driven through the app model: a test sets the model, lets
 * the view settle, then reads item properties or clicks. The last test saves a picture, and its
 * assertions cover the spinner's fade and the saving, not the look.
 */
#include "Server/Account.hpp"
#include "Views/Shell/SyncFooterRules.hpp"
#include "Views/Shell/SyncFooterVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QTimeZone>

namespace lyrelle {
namespace {

using SyncFooterRules::Status;

// 2026-03-10 13:05 UTC: 14:05 in Paris.
constexpr Timestamp fivepast{1773147900};

// Rows with several flags set prove the precedence: forced offline beats an expired session, which
// beats being online. While online, a running pass beats pending changes, which beat the last sync
// time, so two changes during a pass still read "Synchronisation…". Offline, the pass is ignored
// but pending changes are shown.
TEST(SyncFooterRulesTest, TheFirstMatchingRowGivesTheDotAndTheText) {
    struct Row {
        const char* name;
        Status status;
        Tint dot;
        const char* text;
        bool canSync;
    };
    // Fields left out of a status keep their defaults, so a row names just what matters to it.
    const Row rows[] = {
        {"forced offline wins over everything",
         {.forcedOffline = true,
          .sessionExpired = true,
          .isOnline = true,
          .syncing = true,
          .pendingChanges = 4},
         Tint::secondary,
         "Mode hors ligne",
         false},
        {"forced offline, nothing else", {.forcedOffline = true}, Tint::secondary, "Mode hors ligne", false},
        {"expired",
         {.sessionExpired = true, .isOnline = true, .syncing = true},
         Tint::orange,
         "Session expirée",
         false},
        {"online during a pass",
         {.isOnline = true, .syncing = true, .pendingChanges = 2},
         Tint::green,
         "Synchronisation…",
         true},
        {"online with changes",
         {.isOnline = true, .pendingChanges = 2},
         Tint::green,
         "2 modification(s) à envoyer",
         true},
        {"a count without grouping",
         {.isOnline = true, .pendingChanges = 1234, .lastSync = fivepast},
         Tint::green,
         "1234 modification(s) à envoyer",
         true},
        {"online, never synced", {.isOnline = true}, Tint::green, "Connecté au cluster", true},
        {"online after a pass",
         {.isOnline = true, .lastSync = fivepast},
         Tint::green,
         "Synchronisé à 14:05",
         true},
        {"offline with changes",
         {.pendingChanges = 5, .lastSync = fivepast},
         Tint::secondary,
         "Hors ligne · 5 modification(s) en attente",
         false},
        {"offline during a pass", {.syncing = true}, Tint::secondary, "Hors ligne", false},
        {"offline", {.lastSync = fivepast}, Tint::secondary, "Hors ligne", false},
    };
    // Locale and zone are passed in, so the machine's settings cannot change the text. Paris is
    // still on winter time on 10 March, one hour ahead of UTC, hence 14:05.
    const QLocale french(QLocale::French, QLocale::France);
    const QTimeZone paris("Europe/Paris");
    for (const Row& row : rows) {
        // The row name is streamed because a failure in this loop would otherwise not tell which
        // case broke.
        EXPECT_EQ(SyncFooterRules::dot(row.status), row.dot) << row.name;
        EXPECT_EQ(SyncFooterRules::text(row.status, french, paris), QString::fromUtf8(row.text)) << row.name;
        EXPECT_EQ(SyncFooterRules::canSync(row.status), row.canSync) << row.name;
    }
}

TEST(SyncFooterRulesTest, ACountStaysPlainWhateverTheLocale) {
    // A German locale groups thousands; the count stays plain.
    const Status pending{.isOnline = true, .pendingChanges = 12345};
    // Formatting the count through this locale would give "12.345".
    EXPECT_EQ(SyncFooterRules::text(pending, QLocale("de_DE"), QTimeZone("Europe/Paris")),
              "12345 modification(s) à envoyer");
}

class SyncFooterTest : public test::ViewFixture {
protected:
    QQuickWindow& footer() {
        return scene(R"(
            Window { width: 230; height: 48; color: "white"; SyncFooter { width: parent.width } })");
    }
};

TEST_F(SyncFooterTest, TheFooterFollowsTheModelAndItsButtonSyncsOnlyWhenItCan) {
    app.setAccount(Account{.id = "u1", .displayName = "Ann", .role = "listener"});
    app.setIsOnline(true);
    QQuickWindow& shown = footer();
    // These items are looked up once and read again after later model changes, so the footer has
    // to update them in place rather than recreate them.
    QQuickItem* button = find(&shown, "syncButton");
    QQuickItem* spinner = find(&shown, "syncSpinner");
    QQuickItem* status = find(&shown, "syncStatus");
    EXPECT_EQ(find(&shown, "syncAccount")->property("text").toString(), "Ann");
    EXPECT_EQ(status->property("text").toString(), "Connecté au cluster");
    ASSERT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(&shown, Qt::LeftButton, Qt::NoModifier, centre(*button));
    // Comparing the whole list also catches a second call or a different action.
    EXPECT_EQ(actions.calls, std::vector<std::string>{"performSync"});

    // A pass still running when the connection drops: the spinner beside an offline text.
    app.setSyncing(true);
    app.setIsOnline(false);
    settle();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(status->property("text").toString(), "Hors ligne");

    // Being online brings the button back, but the expired session leaves it disabled. Clearing
    // the account must empty the name instead of leaving "Ann".
    app.setSyncing(false);
    app.setIsOnline(true);
    app.setSessionExpired(true);
    app.setAccount(std::nullopt);
    settle();
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(status->property("text").toString(), "Session expirée");
    EXPECT_EQ(find(&shown, "syncAccount")->property("text").toString(), "");
    EXPECT_EQ(find(&shown, "syncDot")->property("color").value<QColor>(), QColor(0xff, 0x95, 0x00));
}

TEST_F(SyncFooterTest, TheLastSyncTimeIsWrittenInFrenchWhateverTheDesktopLanguage) {
    // Holds the current default locale, which is process-wide and is put back at the end so that
    // later tests are not affected.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    app.setIsOnline(true);
    // An afternoon time: English would write it with "PM".
    const QDateTime afternoon(QDate(2026, 3, 2), QTime(14, 5), QTimeZone::systemTimeZone());
    // The time is built in the system zone, so the footer's local time reads 14:05 wherever the
    // test runs.
    app.setLastSync(Timestamp{double(afternoon.toSecsSinceEpoch())});
    QQuickWindow& shown = footer();
    EXPECT_EQ(find(&shown, "syncStatus")->property("text").toString().toStdString(), "Synchronisé à 14:05");
    QLocale::setDefault(before);
}

// Not a check: the footer online, syncing and offline, for a person to look at, written into the
// test folder.
TEST_F(SyncFooterTest, DrawsTheFooterInItsStates) {
    app.setAccount(Account{.id = "u1", .displayName = "Ann", .role = "admin"});
    app.setLastSync(fivepast);
    QQuickWindow& shown = footer();
    // The steps build on each other: the second adds a pass to the online state, and the third has
    // to end that pass before showing offline with changes.
    const std::function<void()> states[] = {
        [&] { app.setIsOnline(true); },
        [&] { app.setSyncing(true); },
        [&] { app.setSyncing(false), app.setIsOnline(false), app.setPendingChanges(5); },
    };
    QImage sheet(230, 3 * 48, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    // The fade is applied to the spinner's content item, so its opacity is the one to wait for;
    // grabbing earlier would draw it half transparent.
    auto* spinner = find(&shown, "syncSpinner")->property("contentItem").value<QQuickItem*>();
    for (int row = 0; row < 3; ++row) {
        states[row]();
        settle();
        // The spinner fades in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.syncing() || spinner->opacity() == 1; }));
        painter.drawImage(0, row * 48, shown.grabWindow());
    }
    painter.end();
    const QDir folder(qEnvironmentVariable("LYRELLE_TEST_TMP", QDir::tempPath()) + "/view-sheets");
    folder.mkpath(".");
    EXPECT_TRUE(sheet.save(folder.filePath("sync-footer.png")));
}

} // namespace
} // namespace lyrelle
