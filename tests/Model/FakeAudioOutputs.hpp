/*
 * Replaces the sound devices in tests: questions are answered from the public `devices` list, and
 * requests are merely recorded. Neither a recorded request nor an edit of the list calls the
 * observer; the test does that with reportChange().
 */
#pragma once

#include "Model/AudioOutputs.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace lyrelle::test {

// Outputs the test lists by hand; it records the rate and device switches asked of it.
class FakeAudioOutputs final : public AudioOutputs {
public:
    struct RateChange {
        std::uint32_t device = 0;
        double rate = 0;
        bool operator==(const RateChange&) const = default;
    };

    std::vector<OutputDevice> outputDevices() const override { return devices; }
    // 0 stands for no default device; if several are marked, the first in the list counts.
    std::uint32_t defaultOutputID() const override {
        const auto found =
            std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.isDefault; });
        return found == devices.end() ? 0 : found->id;
    }
    std::optional<OutputDevice> device(std::string_view uid) const override {
        const auto found =
            std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == uid; });
        return found == devices.end() ? std::nullopt : std::optional(*found);
    }
    double sampleRate(std::uint32_t id) const override {
        const auto found =
            std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.id == id; });
        return found == devices.end() ? 0 : found->sampleRate;
    }
    // Accepts any id and rate but leaves `devices` as it is, so sampleRate() goes on giving the
    // listed rate until the test edits it.
    bool setSampleRate(std::uint32_t id, double rate) override {
        rateChanges.push_back({id, rate});
        return true;
    }
    // The request is recorded even when `accepts` is false, so refused switches can be counted
    // too.
    bool setOutputDevice(std::uint32_t id) override {
        switches.push_back(id);
        return accepts;
    }
    // Keeps a single callback: a new one replaces the old, and an empty one ends the reports.
    void observe(std::function<void()> callback) override {
        std::lock_guard lock(mutex_);
        onChange_ = std::move(callback);
    }
    // Runs the change callback, as the device thread would.
    void reportChange() {
        // The lock is held while the callback runs, so observe() returns only after a running
        // callback has ended. The callback itself must not call observe() or reportChange(), as
        // the mutex is not recursive.
        std::lock_guard lock(mutex_);
        if (onChange_) {
            onChange_();
        }
    }

    std::vector<OutputDevice> devices;
    std::vector<RateChange> rateChanges;
    std::vector<std::uint32_t> switches;
    // What setOutputDevice answers.
    bool accepts = true;

private:
    std::mutex mutex_;
    std::function<void()> onChange_;
};

} // namespace lyrelle::test
