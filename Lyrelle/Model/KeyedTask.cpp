#include "Model/KeyedTask.hpp"

namespace lyrelle {

bool KeyedTask::start(const QString& id, const std::function<void(const Run&)>& body) {
    if (running_ && id == id_) {
        return false;
    }
    cancel();
    id_ = id;
    running_ = true;
    source_ = std::stop_source();
    body(Run{++runs_, source_.get_token()});
    return true;
}

void KeyedTask::cancel() {
    if (source_.stop_possible()) {
        source_.request_stop();
    }
    running_ = false;
}

} // namespace lyrelle
