/*
 * Feeds the albums pane. Each load reads the store through the loader's bridge, and its result
 * reaches the list model only when the loader admits that run. The editor works on a copy taken
 * from the list, so a reload does not alter the album being edited.
 */
#include "Views/Admin/AdminAlbumsVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppContext.hpp"

namespace lyrelle {

AdminAlbumsVM::AdminAlbumsVM(QObject* parent) : ViewModel(parent) {}

AdminAlbumsVM::~AdminAlbumsVM() = default;

void AdminAlbumsVM::attach(AppContext& context) {
    loader_.attach(*context.app());
    loader_.show(QString());
}

void AdminAlbumsVM::load(std::uint64_t run, const std::stop_token& stop) {
    // The keys are made with the read, on the store's thread.
    loader_.bridge().fetch(
        *this, stop,
        [](LibraryStore& store) {
            return AdminAlbumsListModel::withKeys(store.albums(AlbumSort::artist, false, albumLimit));
        },
        [run](AdminAlbumsVM& pane, AdminAlbumsListModel::Loaded loaded) {
            pane.apply(run, std::move(loaded));
        });
}

// The loader's second callback comes here too, with an empty list. A run that is not admitted
// leaves the rows as they are.
void AdminAlbumsVM::apply(std::uint64_t run, AdminAlbumsListModel::Loaded loaded) {
    if (loader_.admit("albums", run)) {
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

// A row outside the list gives no album: nothing is emitted, and an editor already open keeps its
// album.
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
