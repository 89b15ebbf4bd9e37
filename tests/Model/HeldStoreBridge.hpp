#pragma once

#include "Model/StoreBridge.hpp"

#include <cstddef>
#include <deque>
#include <stop_token>

namespace lyrelle::test {

// Holds every read until the test answers it, in the order the test chooses, from a real store.
class HeldStoreBridge final : public StoreBridge {
public:
    explicit HeldStoreBridge(LibraryStore& store) : store_(store) {}

    void post(std::stop_token stop, Read read) override {
        held.push_back({std::move(stop), std::move(read)});
    }
    // Runs the held read at `index` (dropped when its run was cancelled) and delivers its result.
    bool answer(std::size_t index) {
        Held taken = std::move(held.at(index));
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
        if (taken.stop.stop_requested()) {
            return false;
        }
        taken.read(store_)();
        return true;
    }

    struct Held {
        std::stop_token stop;
        Read read;
    };
    std::deque<Held> held;

private:
    LibraryStore& store_;
};

} // namespace lyrelle::test
