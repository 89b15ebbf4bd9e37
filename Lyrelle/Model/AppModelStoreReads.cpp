#include "Model/AppModel.hpp"
#include "Model/MainThread.hpp"
#include "Model/OpenSession.hpp"

#include <QPointer>

namespace lyrelle {

void AppModel::readStore(std::stop_token stop, std::function<std::function<void()>(LibraryStore&)> read) {
    if (!open_) {
        return;
    }
    open_->pageReads->post([guard = QPointer<OpenSession>(open_.get()), session = open_->session,
                            stop = std::move(stop), read = std::move(read)] {
        if (stop.stop_requested()) {
            return;
        }
        postToMain(guard, [deliver = read(session->store())](OpenSession&) { deliver(); });
    });
}

} // namespace lyrelle
