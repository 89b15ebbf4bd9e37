#include "Model/AlbumEditService.hpp"
#include "Model/AppSettings.hpp"
#include "Model/ImportService.hpp"
#include "Model/ModelFixture.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/NewPlaylistRequest.hpp"
#include "Views/FakeAppActions.hpp"
#include "Views/Library/Albums/AlbumsPageVM.hpp"
#include "Views/Library/Artists/ArtistsPageVM.hpp"
#include "Views/Library/Tracks/TracksPageVM.hpp"

#include <QMetaProperty>
#include <QSignalSpy>
#include <functional>
#include <memory>

namespace lyrelle {
namespace {

// How every view model takes its context, through the real pages: a QObject view model (ViewModel)
// and a page whose base is taken by its shelf (ContextSlot held as a member).
class ViewModelContextTest : public test::ModelFixture {
protected:
    ViewModelContextTest() { actions.settings = &model->settings(); }

    // Counts the change signal of `object`'s property `name`.
    static std::unique_ptr<QSignalSpy> spyOn(QObject& object, const char* name) {
        const QMetaObject& meta = *object.metaObject();
        const QByteArray signal =
            "2" + meta.property(meta.indexOfProperty(name)).notifySignal().methodSignature();
        return std::make_unique<QSignalSpy>(&object, signal.constData());
    }

    AppModel& app = build();
    test::FakeAppActions actions;
    NewPlaylistRequest request;
    ImportService imports{app};
    AlbumEditService albumEdits{app};
    AppContext context{app, actions, request, nullptr, imports, albumEdits};
};

const struct {
    const char* page;
    std::function<std::unique_ptr<QObject>()> make;
    const char* emptyTitle;
} pages[] = {
    {"ArtistsPageVM", [] { return std::make_unique<ArtistsPageVM>(); }, "Aucun artiste téléchargé"},
    {"AlbumsPageVM", [] { return std::make_unique<AlbumsPageVM>(); }, "Aucun album téléchargé"},
    {"TracksPageVM", [] { return std::make_unique<TracksPageVM>(); }, "Aucun titre téléchargé"},
};

// The empty state's title is derived from the filter, which only the context brings: the view that
// read it blank before must hear of it once the context arrives, and of each change only once.
TEST_F(ViewModelContextTest, TheContextAnnouncesItselfAndEveryPropertyItChanges) {
    app.settings().setDownloadedOnly(true);
    for (const auto& each : pages) {
        SCOPED_TRACE(each.page);
        const std::unique_ptr<QObject> page = each.make();
        EXPECT_EQ(page->property("emptyTitle").toString(), "");
        const auto contextChanged = spyOn(*page, "context");
        const auto titleChanged = spyOn(*page, "emptyTitle");
        const auto loadedChanged = spyOn(*page, "loaded");

        // Through the property, as QML sets it.
        ASSERT_TRUE(page->setProperty("context", QVariant::fromValue(&context)));
        EXPECT_EQ(page->property("context").value<AppContext*>(), &context);
        EXPECT_EQ(page->property("emptyTitle").toString(), each.emptyTitle);
        EXPECT_EQ(contextChanged->count(), 1);
        EXPECT_EQ(titleChanged->count(), 1);
        // Without a session the page shows its empty state at once: the page announces that itself,
        // and it is not announced again.
        EXPECT_TRUE(page->property("loaded").toBool());
        EXPECT_EQ(loadedChanged->count(), 1);

        page->setProperty("context", QVariant::fromValue(&context));
        EXPECT_EQ(contextChanged->count(), 1) << "the same context again changes nothing";
        EXPECT_EQ(titleChanged->count(), 1);
    }
}

TEST_F(ViewModelContextTest, ASecondContextIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AppContext other{app, actions, request, nullptr, imports, albumEdits};
    for (const auto& each : pages) {
        SCOPED_TRACE(each.page);
        const std::unique_ptr<QObject> page = each.make();
        page->setProperty("context", QVariant::fromValue(&context));
        EXPECT_DEBUG_DEATH(page->setProperty("context", QVariant::fromValue(&other)),
                           "the context is set once");
        EXPECT_EQ(page->property("context").value<AppContext*>(), &context);
    }
}

} // namespace
} // namespace lyrelle
