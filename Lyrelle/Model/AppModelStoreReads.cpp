#include "Model/AppModelTasks.hpp"

namespace lyrelle {

void AppModel::readStore(std::stop_token stop, std::function<std::function<void()>(LibraryStore&)> read) {
    if (!open_) {
        return;
    }
    onSession(
        *open_->pageReads,
        [stop = std::move(stop), read = std::move(read)](LibrarySession& session) -> std::function<void()> {
            if (stop.stop_requested()) {
                return {};
            }
            return read(session.store());
        },
        [](AppModel&, const std::function<void()>& deliver) {
            if (deliver) {
                deliver();
            }
        });
}

} // namespace lyrelle
