/*
 * Exercises the downloads page at three depths. First the controls are driven over recorded
 * actions, checking settings and call order; then a picked limit must reach downloads held
 * mid-transfer by the server double; finally the view model runs over the application's real
 * actions, to see which requests leave while offline. The first two share the DownloadSettingsOver
 * helpers, templated on the fixture beneath, while the last uses the view model without opening
 * the page.
 */
#include "Library/LibraryStore.hpp"
#include "Model/AppSettings.hpp"
#include "ServerDouble/ArtRoute.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/DownloadManager.hpp"
#include "Views/Common/AppModelActions.hpp"
#include "Views/Downloads/ServedSessionModel.hpp"
#include "Views/Settings/DownloadSettingsVM.hpp"
#include "Views/Settings/SettingsWindowFixture.hpp"

#include <QQuickItem>
#include <algorithm>
#include <cmath>

namespace lyrelle {
namespace {

// Base depends on the template parameter, so inherited members are reached through `this->`;
// without it the compiler would not look them up in the base.
template <class Base> class DownloadSettingsOver : public test::SettingsWindowOver<Base> {
protected:
    // The window opens on the audio tab, so the downloads tab has to be shown before its controls
    // are used.
    void openPage() {
        this->open();
        this->showTab(QStringLiteral("Téléchargements"), QStringLiteral("downloadSettings"));
    }
    // Emits the picker's signal as a choice in its list would. Indexes start at 0 and limits at 1,
    // so index 7 means 8 downloads.
    void choose(int index) {
        QMetaObject::invokeMethod(this->item(QStringLiteral("concurrencyPicker")), "activated",
                                  Q_ARG(int, index));
        this->settle();
    }
    int pickedIndex() const {
        return this->item(QStringLiteral("concurrencyPicker"))->property("currentIndex").toInt();
    }
    void press(Qt::Key key) {
        QTest::keyClick(this->settingsWindow, key);
        this->settle();
    }
};

using DownloadSettingsTest = DownloadSettingsOver<test::ViewFixture>;

TEST_F(DownloadSettingsTest, EachControlWritesItsSettingAndShowsIt) {
    openPage();
    AppSettings& settings = app.settings();
    EXPECT_EQ(pickedIndex(), 2) << "3 downloads by default";
    choose(7);
    EXPECT_EQ(settings.maxConcurrentDownloads(), 8) << "without a session only the setting changes";
    EXPECT_EQ(pickedIndex(), 7);

    click(QStringLiteral("notifyDownloadsSwitch"));
    EXPECT_FALSE(settings.notifyDownloads());
    click(QStringLiteral("downloadedOnlySwitch"));
    EXPECT_TRUE(settings.downloadedOnly());

    // The slider moves by half a gigabyte from 0.5 to 20, its text with a decimal point.
    EXPECT_EQ(text(QStringLiteral("cacheLimitText")), QStringLiteral("2.0 Go"));
    // Besides setting a value, the click gives the slider the key focus that the arrow key below
    // depends on.
    click(QStringLiteral("cacheLimit"));
    const double clicked = settings.streamCacheLimitGB();
    // The value under the click depends on the layout, so only its step is checked: twice a
    // multiple of one half is a whole number, as 10.5 gives 21.
    EXPECT_EQ(clicked * 2, std::round(clicked * 2)) << clicked;
    press(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(settings.streamCacheLimitGB(), clicked + 0.5);
    QQuickItem* slider = item(QStringLiteral("cacheLimit"));
    const auto clickAt = [&](double x) {
        QTest::mouseClick(settingsWindow, Qt::LeftButton, {},
                          slider->mapToScene({x, slider->height() / 2}).toPoint());
        settle();
    };
    // One pixel inside either end is enough to snap to the limit, 20 here and 0.5 below.
    clickAt(slider->width() - 1);
    EXPECT_DOUBLE_EQ(settings.streamCacheLimitGB(), 20);
    EXPECT_EQ(text(QStringLiteral("cacheLimitText")), QStringLiteral("20.0 Go"));
    clickAt(1);
    EXPECT_DOUBLE_EQ(settings.streamCacheLimitGB(), 0.5);
    EXPECT_EQ(text(QStringLiteral("cacheLimitText")), QStringLiteral("0.5 Go"));
}

// The choice is stored before the connectivity changes, and the account is refreshed only on
// leaving, once requests are possible again. The recorded calls are cleared in between so that the
// second list holds the second click alone.
TEST_F(DownloadSettingsTest, OfflineModeIsStoredThenAppliedAndLeavingItRefreshesTheAccount) {
    openPage();
    click(QStringLiteral("offlineModeSwitch"));
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"storeForcedOffline(true)", "setConnectivityForcedOffline(true)"}));
    EXPECT_TRUE(item(QStringLiteral("offlineModeSwitch"))->property("checked").toBool());
    actions.calls.clear();
    click(QStringLiteral("offlineModeSwitch"));
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"storeForcedOffline(false)", "setConnectivityForcedOffline(false)",
                                        "refreshAccount"}));
    EXPECT_FALSE(item(QStringLiteral("offlineModeSwitch"))->property("checked").toBool());
}

// The account with its first sync done and one download at a time; t0 to t2 held mid-transfer.
class OneAtATimeSessionModel : public ServedSessionModel {
protected:
    OneAtATimeSessionModel() {
        // Set in the constructor, which GoogleTest runs before SetUp and the test body. The limit
        // of one shows as index 0 in the picker.
        defaults.setInteger(QStringLiteral("maxConcurrentDownloads"), 1);
        for (auto& [id, stream] : streams) {
            stream->always({.holdAfter = 1000});
        }
    }
    // Runs before the base class is destroyed, so transfers still held are let go while the
    // streams exist.
    ~OneAtATimeSessionModel() override {
        for (auto& [id, stream] : streams) {
            stream->release();
        }
    }
};

using DownloadSettingsSessionTest = DownloadSettingsOver<test::ViewsOver<OneAtATimeSessionModel>>;

TEST_F(DownloadSettingsSessionTest, ANumberPickedReachesTheRunningDownloads) {
    openPage();
    EXPECT_EQ(pickedIndex(), 0);
    LibrarySession& session = *model->session();
    session.downloads().enqueue(std::vector<std::string>{"t0", "t1", "t2"});
    // Counts from the library store, which records each download's state; the limit of 10 leaves
    // room for the three enqueued.
    const auto running = [&] {
        std::size_t count = 0;
        for (const DownloadItem& item : session.store().downloads(std::nullopt, 10)) {
            count += item.state == DownloadState::downloading ? 1 : 0;
        }
        return count;
    };
    waitUntil([&] { return running() == 1; }, "one download runs");
    // A held transfer cannot finish and free its place, so the two others stay waiting because of
    // the limit and not by chance of timing.
    ASSERT_TRUE(streams["t0"]->waitUntilHeld());
    EXPECT_EQ(running(), 1u) << "the others wait for the limit";

    choose(2);
    EXPECT_EQ(app.settings().maxConcurrentDownloads(), 3);
    // t0 is still held, so t1 and t2 can start only if the new limit reached the manager already
    // at work.
    EXPECT_TRUE(streams["t1"]->waitUntilHeld());
    EXPECT_TRUE(streams["t2"]->waitUntilHeld());
    waitUntil([&] { return running() == 3; }, "three run");
}

// The page's own operations over the application's, so that offline mode reaches the connectivity
// and the server double sees what is sent.
class OfflineModeTest : public test::ViewsOver<test::SyncedSessionModel> {
protected:
    // The body runs once all the members below are built, so the context is complete when the view
    // model receives it.
    OfflineModeTest() { vm.setContext(&realContext); }

    // Order matters in these members: the context is built from the actions, and the view model,
    // declared last, is destroyed first.
    AppModelActions realActions{app};
    AppContext realContext{app, realActions, request, nullptr, imports, albumEdits};
    DownloadSettingsVM vm;
};

TEST_F(OfflineModeTest, OnSendsNoRequestAndOffRefreshesTheAccountThenSyncs) {
    // The first sync's artwork prefetch runs on after it; its requests were sent while online.
    const auto artworkAsked = [&] {
        return std::ranges::count_if(server.requests(), [](const auto& request) {
            return request.path.starts_with(test::ArtRoute::prefix);
        });
    };
    waitUntil([&] { return artworkAsked() >= 3; }, "the three albums' artwork is asked for");
    // Cleared only once the artwork requests have arrived; a late one would otherwise be taken for
    // traffic sent while offline.
    server.clearRequests();
    vm.chooseOfflineMode(true);
    EXPECT_TRUE(app.settings().forcedOffline());
    waitUntil([&] { return !app.isOnline(); }, "offline");
    // What would otherwise reach the server.
    bool synced = false;
    // The completion must be called even when offline, since the wait below depends on it.
    app.performSync(false, [&] { synced = true; });
    app.refreshAccount();
    app.scheduleSync();
    waitUntil([&] { return synced; }, "the sync request ends");
    settle();
    // Runs the work put off until later, so that a scheduled sync would show up now instead of
    // after the check.
    work->runPending();
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(server.requests().empty()) << server.requests().front().path;

    vm.chooseOfflineMode(false);
    EXPECT_FALSE(app.settings().forcedOffline());
    // Both conditions are awaited together because the requests arrive asynchronously; leaving
    // offline mode must lead to a session request and a sync without a further call.
    waitUntil([&] { return !server.requestsTo("/api/v1/auth/session").empty() && syncRequests() > 0; },
              "the account is refreshed, then synced");
    // The requests may reach the server before the model hears that it is back online.
    waitUntil([&] { return app.isOnline(); }, "online again");
}

} // namespace
} // namespace lyrelle
