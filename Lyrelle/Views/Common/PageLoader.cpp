/*
 * Passes show, hide and setKey to a LibraryReloader that exists from attach on; each run comes
 * back through runLoad, which picks the loader by whether a session is open at that moment.
 */
#include "Views/Common/PageLoader.hpp"

#include "Model/AppModel.hpp"

namespace lyrelle {

PageLoader::PageLoader(Load load, Load withoutSession)
    : load_(std::move(load)), withoutSession_(std::move(withoutSession)) {}

// The reloader is declared last and so destroyed first, while the loads and the bridge still
// exist.
PageLoader::~PageLoader() = default;

void PageLoader::useBridge(std::unique_ptr<StoreBridge> bridge) {
    bridge_ = std::move(bridge);
}

void PageLoader::attach(AppModel& app) {
    app_ = &app;
    if (!bridge_) {
        bridge_ = std::make_unique<SessionStoreBridge>(app);
    }
    // Made last, so that a run finds app_ and bridge_ set.
    reloader_ = std::make_unique<LibraryReloader>(app, [this](const Run& run) { runLoad(run); });
}

void PageLoader::show(const QString& key) {
    if (reloader_) {
        reloader_->show(key);
    }
}

void PageLoader::hide() {
    if (reloader_) {
        reloader_->hide();
    }
}

void PageLoader::setKey(const QString& key) {
    if (reloader_) {
        reloader_->setKey(key);
    }
}

void PageLoader::runLoad(const Run& run) const {
    if (app_->session()) {
        load_(run);
    } else if (withoutSession_) {
        withoutSession_(run);
    }
}

} // namespace lyrelle
