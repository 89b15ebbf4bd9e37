#include "Base/Sleeper.hpp"

#include <condition_variable>
#include <mutex>

namespace lyrelle {
namespace {

class SystemSleeper final : public Sleeper {
public:
    bool sleep(std::chrono::steady_clock::duration duration, std::stop_token stop) const override {
        // Each call waits on its own mutex and condition: only the stop token wakes it early.
        std::mutex mutex;
        std::condition_variable_any wakeUp;
        std::unique_lock lock(mutex);
        wakeUp.wait_for(lock, stop, duration, [] { return false; });
        return !stop.stop_requested();
    }
};

} // namespace

const Sleeper& Sleeper::system() {
    static const SystemSleeper sleeper;
    return sleeper;
}

} // namespace lyrelle
