#include "Views/Admin/AdminAlbumsVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppContext.hpp"

namespace lyrelle {

AdminAlbumsVM::AdminAlbumsVM(QObject* parent) : QObject(parent) {}

AdminAlbumsVM::~AdminAlbumsVM() = default;

void AdminAlbumsVM::setContext(AppContext* context) {
    if (context == context_) {
        return;
    }
    Q_ASSERT_X(!context_, "AdminAlbumsVM", "the context is set once");
    context_ = context;
    AppModel& app = *context->app();
    bridge_ = std::make_unique<SessionStoreBridge>(app);
    reloader_ = std::make_unique<LibraryReloader>(
        app, [this](const LibraryReloader::Run& run) { load(run.number, run.stop); },
        LibraryReloader::defaultRevisionPause);
    emit contextChanged();
    reloader_->show(QString());
}

void AdminAlbumsVM::load(std::uint64_t run, const std::stop_token& stop) {
    if (!context_->app()->session()) {
        apply(run, {});
        return;
    }
    // The keys are made with the read, on the store's thread.
    bridge_->fetch(
        *this, stop,
        [](LibraryStore& store) {
            return AdminAlbumsListModel::withKeys(store.albums(AlbumSort::artist, false, albumLimit));
        },
        [run](AdminAlbumsVM& pane, AdminAlbumsListModel::Loaded loaded) {
            pane.apply(run, std::move(loaded));
        });
}

void AdminAlbumsVM::apply(std::uint64_t run, AdminAlbumsListModel::Loaded loaded) {
    if (applied_.admit("albums", run)) {
        albums_.setLoaded(std::move(loaded));
    }
}

void AdminAlbumsVM::setFilter(const QString& filter) {
    if (filter != albums_.filter()) {
        albums_.setFilter(filter);
        emit filterChanged();
    }
}

QString AdminAlbumsVM::editingID() const {
    return editing_ ? QString::fromStdString(editing_->id) : QString();
}

void AdminAlbumsVM::edit(int row) {
    if (const Album* album = albums_.album(row)) {
        editing_ = *album;
        emit editingChanged();
    }
}

void AdminAlbumsVM::endEditing() {
    if (editing_) {
        editing_.reset();
        emit editingChanged();
    }
}

} // namespace lyrelle
