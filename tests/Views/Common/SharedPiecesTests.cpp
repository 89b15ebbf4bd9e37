/*
 * Checks shared view pieces such as toasts, the status banner, empty states and symbols, mostly by
 * loading a QML scene, changing the app model and reading the items back. After a change to the
 * model, settle() runs before the items are read, so that bindings and layout have caught up. One
 * test scans the QML sources as text instead, and the last one writes a picture.
 */
#include "Library/DownloadState.hpp"
#include "ServerDouble/SourceTree.hpp"
#include "Support/TempDir.hpp"
#include "Views/Common/DownloadIndicatorRules.hpp"
#include "Views/Common/SymbolProvider.hpp"
#include "Views/Settings/SettingsTabs.hpp"
#include "Views/Shell/BannerRules.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>
#include <QDirIterator>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>

namespace lyrelle {
namespace {

using SharedPiecesTest = test::ViewFixture;

TEST_F(SharedPiecesTest, ToastsStackOldestOnTopAndLetClicksThrough) {
    QQuickWindow& shown = scene(R"(
        Window {
            width: 600; height: 400
            MouseArea { objectName: "below"; anchors.fill: parent; property int clicks: 0; onClicked: clicks++ }
            ToastOverlay { anchors.fill: parent }
        })");
    app.setToasts(
        {Toast{"a", "Premier", false}, Toast{"b", "Deuxième", true}, Toast{"c", "Troisième", false}});
    settle();
    std::vector<QString> texts;
    // Starts below zero so that a first row at y 0 passes the strict comparison.
    qreal lastY = -1;
    for (QQuickItem* row : find(&shown, "toastColumn")->childItems()) {
        // childItems() can also return helpers such as a Repeater, so rows are told apart by name.
        if (row->objectName() != "toastRow") {
            continue;
        }
        EXPECT_GT(row->y(), lastY);
        lastY = row->y();
        texts.push_back(find(row, "toastText")->property("text").toString());
    }
    EXPECT_EQ(texts, (std::vector<QString>{"Premier", "Deuxième", "Troisième"}));

    QQuickItem* first = find(&shown, "toastRow");
    // The toast covers this point, so the click is counted below only if the overlay lets it pass.
    QTest::mouseClick(&shown, Qt::LeftButton, Qt::NoModifier, centre(*first));
    EXPECT_EQ(find(&shown, "below")->property("clicks").toInt(), 1);
}

TEST_F(SharedPiecesTest, TheBannerFollowsTheModelLive) {
    QQuickWindow& shown = scene(R"(
        Window { width: 900; height: 100; StatusBanner { objectName: "banner"; width: parent.width } })");
    QQuickItem* banner = find(&shown, "banner");
    QQuickItem* text = find(&shown, "bannerText");
    EXPECT_FALSE(banner->isVisible()) << "all is well: nothing";

    // Both conditions hold, and the missing folder wins over the expired session; its row has no
    // button.
    app.setLibraryRootAvailable(false);
    app.setSessionExpired(true);
    settle();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(
        text->property("text").toString().startsWith("Le dossier de la bibliothèque est introuvable"));
    EXPECT_FALSE(find(&shown, "bannerButton")->isVisible());

    app.setLibraryRootAvailable(true);
    app.setSessionExpired(false);
    // Again two conditions at once: offline by choice wins over the unreachable server.
    app.settings().setForcedOffline(true);
    app.setIsOnline(false);
    settle();
    QQuickItem* button = find(&shown, "bannerButton");
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->property("text").toString(), "Revenir en ligne");
    // The click clears the forced offline setting, but isOnline is still false, so the unreachable
    // server's row takes over instead of the banner closing.
    QTest::mouseClick(&shown, Qt::LeftButton, Qt::NoModifier, centre(*button));
    settle();
    EXPECT_TRUE(text->property("text").toString().startsWith("Serveur injoignable")) << "still offline";
    app.setIsOnline(true);
    settle();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(banner->height(), banner->implicitHeight()) << "sized by its row, placed by its user";
}

TEST_F(SharedPiecesTest, AnEmptyStateWithoutMessagePutsItsButtonUnderTheTitle) {
    QQuickWindow& shown = scene(R"(
        Window {
            width: 600; height: 400
            EmptyState {
                anchors.fill: parent
                symbol: "music.note"; title: "Aucun titre"; message: ""
                actionTitle: "Synchroniser"; action: function() {}
            }
            EmptyState { objectName: "noAction"; symbol: "music.note"; title: "Rien"; actionTitle: "Bouton" }
        })");
    QQuickItem* title = find(&shown, "emptyTitle");
    QQuickItem* button = find(&shown, "emptyAction");
    EXPECT_FALSE(find(&shown, "emptyMessage")->isVisible());
    ASSERT_TRUE(button->isVisible());
    // The hidden message leaves no gap: with a title at y 100 and 20 high, the button sits at 100
    // + 20 + 10 + 6 = 136.
    EXPECT_DOUBLE_EQ(button->y(), title->y() + title->height() + 10 + 6);
    // Both empty states hold an emptyAction, so the search starts from noAction; a button text
    // alone doesn't show the button.
    EXPECT_FALSE(find(find(&shown, "noAction"), "emptyAction")->isVisible()) << "a title without an action";
}

TEST_F(SharedPiecesTest, EverySymbolTheViewsNameIsBundled) {
    QStringList names;
    const QRegularExpression named(
        QStringLiteral(R"((?:name|symbol):\s*"([a-z0-9.]+)\"|image://symbol/([a-z0-9.]+))"));
    const QString views = QString::fromStdString(test::sourcePath("Lyrelle/Views").string());
    for (QDirIterator files(views, {"*.qml"}, QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = named.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            // A match fills just one group: symbol: "music.note" leaves group 2 empty.
            names.append(found.captured(1).isEmpty() ? found.captured(2) : found.captured(1));
        }
    }
    // Without this, a wrong folder would yield no names and the QML part would pass unchecked.
    EXPECT_FALSE(names.isEmpty());
    for (auto row : {BannerRules::Row::libraryFolderMissing, BannerRules::Row::sessionExpired,
                     BannerRules::Row::offlineChosen, BannerRules::Row::serverUnreachable}) {
        names.append(BannerRules::banner(row).symbol);
    }
    for (auto state :
         {DownloadState::queued, DownloadState::paused, DownloadState::failed, DownloadState::done}) {
        names.append(DownloadIndicatorRules::indicator(std::nullopt, state, false).symbol);
    }
    for (const SettingsTabs::Tab& tab : SettingsTabs::table()) {
        names.append(QString::fromUtf8(tab.symbol));
    }
    names.append({"exclamationmark.triangle.fill", "checkmark.circle.fill"});
    for (const QString& name : names) {
        EXPECT_TRUE(SymbolProvider::has(name)) << name.toStdString();
    }
    // A path to some other file must not count as a symbol name.
    EXPECT_FALSE(SymbolProvider::has("../../Shell/Main.qml"));
}

// Not a check: the sheet of banner rows, badges and indicators for a person to look at, written
// into the test folder.
TEST_F(SharedPiecesTest, DrawsTheSheetOfSharedPieces) {
    QQuickWindow& shown = scene(R"(
        Window {
            width: 900; height: 220; color: "white"
            Column {
                width: parent.width; spacing: 12
                StatusBanner { width: parent.width }
                Row {
                    spacing: 12; leftPadding: 16
                    QualityBadge { label: "Hi-Res"; tint: 5 }
                    QualityBadge { label: "Lossless"; tint: 1 }
                    DownloadIndicator { trackID: "live" }
                    DownloadIndicator { downloadState: "queued" }
                    DownloadIndicator { downloadState: "paused" }
                    DownloadIndicator { downloadState: "failed" }
                    DownloadIndicator { downloadState: "done" }
                    DownloadIndicator { downloadState: "done"; removedRemotely: true }
                }
            }
        })");
    // Gives the indicator of track "live" a transfer under way, with 1 of 3 received.
    app.setLiveProgress({{"live", LiveProgress{.received = 1, .total = 3}}});
    const QDir folder(qEnvironmentVariable("LYRELLE_TEST_TMP", QDir::tempPath()) + "/view-sheets");
    // QImage::save() doesn't create missing folders.
    folder.mkpath(".");
    // Run in order on one model: each later step first undoes the one before, so a single banner
    // condition holds per strip.
    const std::function<void()> states[] = {
        [&] { app.setLibraryRootAvailable(false); },
        [&] { app.setLibraryRootAvailable(true), app.setSessionExpired(true); },
        [&] { app.setSessionExpired(false), app.settings().setForcedOffline(true); },
        [&] { app.settings().setForcedOffline(false), app.setIsOnline(false); },
    };
    // One strip of 100 pixels per state: row 2 lands at y 200, and four rows fill the 400.
    QImage sheet(900, 4 * 100, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    for (int row = 0; row < 4; ++row) {
        states[row]();
        settle();
        // Keeps the top 100 of the window's 220 pixels, where the column with the banner begins.
        painter.drawImage(0, row * 100, shown.grabWindow().copy(0, 0, 900, 100));
    }
    painter.end();
    EXPECT_TRUE(sheet.save(folder.filePath("shared-pieces.png")));
}

} // namespace
} // namespace lyrelle
