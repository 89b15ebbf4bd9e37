#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace lyrelle::test {

// A small RAM-backed volume (tmpfs) mounted on a folder for one test, to fill a disk for real; it
// needs root, as CI runs. Unmounted, with everything on it, when it goes.
class TmpfsMount {
public:
    // Creates `folder` when missing and mounts a tmpfs of `bytes` on it.
    TmpfsMount(std::filesystem::path folder, std::int64_t bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool isMounted() const { return failure_.empty(); }
    // Why the mount failed; empty when it is mounted.
    const std::string& failure() const { return failure_; }
    // The bytes free on the volume now.
    std::int64_t freeBytes() const;

private:
    std::filesystem::path folder_;
    std::string failure_;
};

} // namespace lyrelle::test
