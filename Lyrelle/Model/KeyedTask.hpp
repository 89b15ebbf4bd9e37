#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <stop_token>

namespace lyrelle {

// A task keyed by an id: a new id cancels the running run and starts a new one; the same id starts
// nothing. Cancellation is cooperative: a cancelled run goes on until it checks its token.
//
// Threading: main thread only; a run's token may be read from any thread. Destruction cancels the
// running run.
class KeyedTask {
public:
    // One run: its number (1 for the first run, then counting up) and its cancellation token.
    struct Run {
        std::uint64_t number = 0;
        std::stop_token stop;
    };

    KeyedTask() = default;
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;
    ~KeyedTask() { cancel(); }

    // Runs `body` as a new run when `id` differs from the running run's id (or nothing ran yet);
    // returns whether it did.
    bool start(const QString& id, const std::function<void(const Run&)>& body);
    // Cancels the running run; the next start runs, whatever its id.
    void cancel();

    // The latest run's id, also once cancelled; empty before the first run.
    const QString& id() const { return id_; }
    std::uint64_t runCount() const { return runs_; }

private:
    QString id_;
    std::uint64_t runs_ = 0;
    // The running run's, or none before the first; a stop requested ends the run.
    std::stop_source source_{std::nostopstate};
};

} // namespace lyrelle
