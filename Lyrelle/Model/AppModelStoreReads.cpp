/*
 * Runs a caller's read on one of the open session's workers and delivers its result on the main
 * thread: the read returns a closure, which is called there if it is not empty. With no session
 * open, nothing is queued and nothing is delivered.
 */
#include "Model/AppModelTasks.hpp"

namespace lyrelle {

void AppModel::readStore(std::stop_token stop, std::function<std::function<void()>(LibraryStore&)> read) {
    if (open_) {
        deliverFromSession(
            *open_->pageReads, std::move(stop),
            [read = std::move(read)](LibrarySession& session) { return read(session.store()); });
    }
}

void AppModel::askSession(std::stop_token stop, std::function<std::function<void()>(LibrarySession&)> ask) {
    if (open_) {
        deliverFromSession(*open_->work, std::move(stop), std::move(ask));
    }
}

void AppModel::deliverFromSession(WorkerPool& workers, std::stop_token stop,
                                  std::function<std::function<void()>(LibrarySession&)> job) {
    onSession(
        workers,
        [stop = std::move(stop), job = std::move(job)](LibrarySession& session) -> std::function<void()> {
            // Checked once, as the job starts; a stop requested later is not looked at here.
            if (stop.stop_requested()) {
                return {};
            }
            return job(session);
        },
        [](AppModel&, const std::function<void()>& deliver) {
            if (deliver) {
                deliver();
            }
        });
}

} // namespace lyrelle
