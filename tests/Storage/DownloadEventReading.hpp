#pragma once

#include "Storage/DownloadManager.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace lyrelle::test {

// Reads events until one of `kind` arrives (10 s at most); every event read, that one last.
inline std::vector<DownloadEvent> awaitEvent(DownloadManager::Events& events, DownloadEvent::Kind kind) {
    std::vector<DownloadEvent> read;
    while (const auto event = events.next(std::chrono::seconds(10))) {
        read.push_back(*event);
        if (event->kind == kind) {
            return read;
        }
    }
    ADD_FAILURE() << "the awaited event did not come";
    return read;
}

// The events waiting now.
inline std::vector<DownloadEvent> drain(DownloadManager::Events& events) {
    std::vector<DownloadEvent> read;
    while (const auto event = events.tryNext()) {
        read.push_back(*event);
    }
    return read;
}

} // namespace lyrelle::test
