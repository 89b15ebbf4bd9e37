// The search page's debounce: 20 characters typed 50 ms apart into the search text, with the page
// shown, over the synthetic catalogue of an offline session. Figure: how many searches reach the
// store (target: at most 2), against the 20 that one per change would send.

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "BenchReport.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AlbumEditService.hpp"
#include "Model/ImportService.hpp"
#include "Model/StoreBridge.hpp"
#include "ModelBench.hpp"
#include "Session/LibrarySession.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/AppModelActions.hpp"
#include "Views/Common/NewPlaylistRequest.hpp"
#include "Views/Library/Search/SearchVM.hpp"

#include <QGuiApplication>

namespace {

using namespace lyrelle;
using namespace std::chrono_literals;

// The session's bridge, counting what it posts.
class CountingBridge final : public StoreBridge {
public:
    explicit CountingBridge(AppModel& model) : session_(model) {}
    void post(std::stop_token stop, Read read) override {
        ++posts;
        session_.post(std::move(stop), std::move(read));
    }
    int posts = 0;

private:
    SessionStoreBridge session_;
};

} // namespace

int main(int argc, char* argv[]) {
    bench::drawHeadless();
    QGuiApplication application(argc, argv);
    bench::ModelHome home;
    const bench::OfflineSession opened = bench::openOfflineSession(home);
    AppModel& model = *opened.model;
    test::buildSyntheticCatalogue(model.session()->store(),
                                  {.artists = 1000, .albums = 10000, .tracks = 100000});
    bench::runEvents(500ms);

    AppModelActions actions(model);
    NewPlaylistRequest request;
    ImportService imports(model);
    AlbumEditService albumEdits(model);
    AppContext context(model, actions, request, nullptr, imports, albumEdits);
    CountingBridge bridge(model);
    const QString typed = QStringLiteral("lumière océan nuit é");
    // The first character makes the page, as the main window does.
    model.setSearchText(typed.left(1));
    SearchVM page;
    page.setStoreBridge(bridge);
    page.setContext(&context);
    for (qsizetype length = 2; length <= typed.size(); ++length) {
        bench::runEvents(50ms);
        model.setSearchText(typed.left(length));
    }
    while (page.searched() != typed) {
        bench::runEvents(10ms);
    }
    bench::runEvents(300ms);
    bench::report("search page, store searches for 20 characters typed 50 ms apart", bridge.posts, "searches",
                  double(typed.size()), "<=", 2);
}
