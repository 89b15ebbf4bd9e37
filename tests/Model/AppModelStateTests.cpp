/*
 * Drives an application model from the outside and checks both its state and the signals it sends.
 * Setters and navigation are called directly, with signal spies created beforehand to count
 * announcements. Toasts also expire by themselves, so those tests run the event loop until the
 * list is empty. A separate table, which needs no model, maps exceptions to the French text shown
 * for them.
 */
#include "Model/ModelFixture.hpp"
#include "Server/APIError.hpp"

#include <QSignalSpy>
#include <cmath>
#include <system_error>

namespace lyrelle {
namespace {

// Builds the model in the constructor, so each test body can dereference it at once.
class AppModelStateTest : public test::ModelFixture {
protected:
    AppModelStateTest() { build(); }

    // Keeps the order of the model's list, so comparisons check the order of the toasts as well as
    // their texts.
    QStringList toastTexts() const {
        QStringList texts;
        for (const Toast& toast : model->toasts()) {
            texts << toast.text;
        }
        return texts;
    }
};

TEST_F(AppModelStateTest, StartsLaunchingOnTheHomeSection) {
    EXPECT_EQ(model->phase(), AppModel::Phase::launching);
    EXPECT_EQ(model->selection(), SidebarItem{});
    // Pins down what a default SidebarItem means: the line above would pass with any default kind.
    EXPECT_EQ(model->selection()->kind, SidebarItem::Kind::home);
    EXPECT_TRUE(model->isOnline());
    EXPECT_TRUE(model->libraryRootAvailable());
    EXPECT_TRUE(model->path().isEmpty());
}

TEST_F(AppModelStateTest, FourToastsKeepTheNewestThree) {
    QSignalSpy changed(model.get(), &AppModel::toastsChanged);
    for (const char* text : {"un", "deux", "trois", "quatre"}) {
        model->toast(QString::fromLatin1(text), false);
    }
    EXPECT_EQ(toastTexts(), (QStringList{"deux", "trois", "quatre"}));
    EXPECT_EQ(changed.count(), 5) << "four appends and one trim";

    // The first toast's removal finds nothing; the other three go one by one.
    changed.clear();
    // wait() runs the event loop, which lets the toasts expire, and returns at the next signal.
    // The ten seconds are a ceiling for each removal; passing it fails the test instead of looping
    // for ever.
    while (!model->toasts().isEmpty()) {
        ASSERT_TRUE(changed.wait(10'000));
    }
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(AppModelStateTest, AnErrorToastStaysLongerAndEqualTextsAreSeparateToasts) {
    model->toast(QStringLiteral("Échec"), true);
    model->toast(QStringLiteral("Fait"), false);
    model->toast(QStringLiteral("Fait"), false);
    ASSERT_EQ(model->toasts().size(), 3);
    // The two texts are equal, so only the id can tell which toast is which.
    EXPECT_NE(model->toasts()[1].id, model->toasts()[2].id);

    std::vector<QStringList> seen;
    // Each snapshot is taken while the signal is being sent, so it records the list as it stood at
    // that announcement and not after later removals.
    QObject::connect(model.get(), &AppModel::toastsChanged, [&] { seen.push_back(toastTexts()); });
    QSignalSpy changed(model.get(), &AppModel::toastsChanged);
    while (!model->toasts().isEmpty()) {
        ASSERT_TRUE(changed.wait(10'000));
    }
    // The error toast was added first yet leaves last, and the two equal toasts leave in separate
    // steps, not both at once.
    EXPECT_EQ(seen, (std::vector<QStringList>{{"Échec", "Fait"}, {"Échec"}, {}}));
}

TEST_F(AppModelStateTest, NavigatePushesUnlessTheRouteIsOnTopAndClosesTheNowPlayingPanel) {
    const Route albumA{Route::Kind::album, QStringLiteral("a")};
    const Route albumB{Route::Kind::album, QStringLiteral("b")};
    // Shares its id with albumA and differs only in kind, so the last push below shows that a
    // route is more than its id.
    const Route artistA{Route::Kind::artist, QStringLiteral("a")};

    model->navigate(albumA);
    model->setShowNowPlaying(true);
    QSignalSpy pathChanged(model.get(), &AppModel::pathChanged);
    // The route is already on top, so the path stays as it is, but the panel still closes: closing
    // must not depend on a push.
    model->navigate(albumA);
    EXPECT_EQ(pathChanged.count(), 0);
    EXPECT_FALSE(model->showNowPlaying());

    model->navigate(albumB);
    // albumA is already in the path, below albumB, and is pushed again: only the top entry is
    // compared.
    model->navigate(albumA);
    model->navigate(artistA);
    EXPECT_EQ(model->path(), (QList<Route>{albumA, albumB, albumA, artistA}));
}

TEST_F(AppModelStateTest, AssigningAnEqualValueAnnouncesNothing) {
    QSignalSpy online(model.get(), &AppModel::isOnlineChanged);
    QSignalSpy deviceList(model.get(), &AppModel::outputDevicesChanged);
    QSignalSpy selection(model.get(), &AppModel::selectionChanged);
    QSignalSpy progress(model.get(), &AppModel::moveProgressChanged);

    model->setIsOnline(true);
    model->setOutputDevices({});
    // Equal to the current home selection despite the extra text, so the id plays no part for this
    // kind. For playlists it does, as p1 and p2 below each announce a change.
    model->setSelection(SidebarItem{SidebarItem::Kind::home, QStringLiteral("ignored")});
    EXPECT_EQ(online.count() + deviceList.count() + selection.count(), 0);

    model->setOutputDevices(devices);
    // A separate copy of the same list: equality goes by content, so the second assignment is
    // silent.
    model->setOutputDevices(std::vector<OutputDevice>(devices));
    model->setSelection(SidebarItem{SidebarItem::Kind::playlist, QStringLiteral("p1")});
    model->setSelection(SidebarItem{SidebarItem::Kind::playlist, QStringLiteral("p2")});
    EXPECT_EQ(deviceList.count(), 1);
    EXPECT_EQ(selection.count(), 2);

    model->setMoveProgress(std::nan(""));
    model->setMoveProgress(std::nan(""));
    EXPECT_EQ(progress.count(), 2) << "a NaN is never equal";
}

TEST(AppModelErrorMessage, NamesTheFailureInFrench) {
    // Each row pairs an exception with its text. A message carried by the HTTP error is shown as
    // it is, while a 500 with an empty body falls back to its status code. A full disk has its own
    // sentence. The runtime_error row shows that the text of an unforeseen exception stays out of
    // the message.
    const std::pair<std::exception_ptr, QString> rows[] = {
        {std::make_exception_ptr(APIError::offline()), QStringLiteral("serveur injoignable")},
        {std::make_exception_ptr(APIError::unauthenticated()), QStringLiteral("session expirée")},
        {std::make_exception_ptr(APIError::http(409, "conflict", "Liste modifiée ailleurs")),
         QStringLiteral("Liste modifiée ailleurs")},
        {std::make_exception_ptr(APIError::fromAnswer(500, "")), QStringLiteral("HTTP 500")},
        {std::make_exception_ptr(APIError::invalidResponse()),
         QStringLiteral("Le serveur a envoyé une réponse illisible.")},
        {std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())),
         QStringLiteral("Espace disque insuffisant.")},
        {std::make_exception_ptr(std::runtime_error("internal detail")),
         QStringLiteral("Une erreur inattendue est survenue.")},
    };
    for (const auto& [error, text] : rows) {
        EXPECT_EQ(AppModel::errorMessage(error), text);
    }
}

} // namespace
} // namespace lyrelle
