/*
 * Runs a body under an id, skipping a repeat of that id until the run is cancelled.
 */
#include "Model/KeyedTask.hpp"

namespace lyrelle {

bool KeyedTask::start(const QString& id, const std::function<void(const Run&)>& body) {
    if (source_.stop_possible() && !source_.stop_requested() && id == id_) {
        return false;
    }
    cancel();
    id_ = id;
    // A source once stopped stays stopped, so each run needs its own.
    source_ = std::stop_source();
    body(Run{++runs_, source_.get_token()});
    return true;
}

void KeyedTask::cancel() {
    source_.request_stop();
}

} // namespace lyrelle
