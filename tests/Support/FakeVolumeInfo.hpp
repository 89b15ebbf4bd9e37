#pragma once

#include "Platform/VolumeInfo.hpp"

#include <map>
#include <mutex>
#include <vector>

namespace lyrelle::test {

// Volumes as a test sets them up: each is mounted on a folder, and an existing path lies on the
// deepest volume whose folder holds it (compared lexically). Like the real one it answers nothing for a
// path that does not exist. Records the paths whose free space was asked. Thread-safe.
class FakeVolumeInfo final : public VolumeInfo {
public:
    struct Volume {
        std::uint64_t id = 1;
        std::optional<std::int64_t> availableBytes = 0;
        std::string name{};
    };

    void mount(const std::filesystem::path& folder, Volume volume);
    std::vector<std::filesystem::path> askedForSpace() const;

    std::optional<std::int64_t> availableBytes(const std::filesystem::path& path) const override;
    std::optional<std::uint64_t> volumeID(const std::filesystem::path& path) const override;
    std::string volumeName(const std::filesystem::path& path) const override;

private:
    std::optional<Volume> volumeHolding(const std::filesystem::path& path) const;

    mutable std::mutex mutex_;
    std::map<std::filesystem::path, Volume> volumes_;
    mutable std::vector<std::filesystem::path> askedForSpace_;
};

} // namespace lyrelle::test
