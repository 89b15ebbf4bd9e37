#pragma once

#include "Platform/FileOps.hpp"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lyrelle::test {

// The system's file operations, with faults a test scripts by the file name of the target: a copy
// that fails with an errno, a copy that comes out one byte short, a failing rename or removal. Each
// fault stays until cleared. Records the targets of the copies made. Thread-safe.
class FaultyFileOps final : public FileOps {
public:
    void failCopyTo(const std::string& fileName, int error);
    void shortenCopyTo(const std::string& fileName);
    void failRenameTo(const std::string& fileName, int error);
    void failRemoveOf(const std::string& fileName, int error);
    void clearFaults();
    std::vector<std::filesystem::path> copies() const;

    void copyFile(const std::filesystem::path& source, const std::filesystem::path& target) const override;
    void remove(const std::filesystem::path& path) const override;
    void rename(const std::filesystem::path& source, const std::filesystem::path& target) const override;

private:
    // The errno scripted for `path` in `faults`; 0 for none.
    int faultFor(const std::map<std::string, int>& faults, const std::filesystem::path& path) const;

    mutable std::mutex mutex_;
    std::map<std::string, int> copyFaults_;
    std::map<std::string, int> renameFaults_;
    std::map<std::string, int> removeFaults_;
    std::vector<std::string> shortened_;
    mutable std::vector<std::filesystem::path> copies_;
};

} // namespace lyrelle::test
