/*
 * Wraps the system's file operations with scripted failures. Each operation first looks up its
 * fault by file name and throws before touching the disk if there is one; otherwise it passes the
 * call on. Shortening differs: it alters a copy that has succeeded. The mutex guards the script
 * and the record, and is not held during the forwarded call.
 */
#include "Support/FaultyFileOps.hpp"

#include <algorithm>
#include <system_error>

namespace lyrelle::test {

void FaultyFileOps::failCopyTo(const std::string& fileName, int error) {
    std::lock_guard lock(mutex_);
    copyFaults_[fileName] = error;
}

void FaultyFileOps::shortenCopyTo(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    shortened_.push_back(fileName);
}

void FaultyFileOps::failRenameTo(const std::string& fileName, int error) {
    std::lock_guard lock(mutex_);
    renameFaults_[fileName] = error;
}

void FaultyFileOps::failRemoveOf(const std::string& fileName, int error) {
    std::lock_guard lock(mutex_);
    removeFaults_[fileName] = error;
}

// The record of copies made is kept.
void FaultyFileOps::clearFaults() {
    std::lock_guard lock(mutex_);
    copyFaults_.clear();
    renameFaults_.clear();
    removeFaults_.clear();
    shortened_.clear();
}

std::vector<std::filesystem::path> FaultyFileOps::copies() const {
    std::lock_guard lock(mutex_);
    return copies_;
}

// Takes the mutex itself, so callers must not hold it. A scripted error of 0 counts as no fault.
int FaultyFileOps::faultFor(const std::map<std::string, int>& faults,
                            const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    const auto fault = faults.find(path.filename().string());
    return fault == faults.end() ? 0 : fault->second;
}

void FaultyFileOps::copyFile(const std::filesystem::path& source, const std::filesystem::path& target) const {
    if (const int error = faultFor(copyFaults_, target)) {
        throw std::system_error(error, std::generic_category(), "scripted copy failure");
    }
    FileOps::system().copyFile(source, target);
    std::lock_guard lock(mutex_);
    // Reached only after the real copy succeeded, so failed copies are not recorded. A shortened
    // one is: 100 bytes become 99, and the caller sees no error.
    copies_.push_back(target);
    if (std::ranges::find(shortened_, target.filename().string()) != shortened_.end()) {
        std::filesystem::resize_file(target, std::filesystem::file_size(target) - 1);
    }
}

void FaultyFileOps::remove(const std::filesystem::path& path) const {
    if (const int error = faultFor(removeFaults_, path)) {
        throw std::system_error(error, std::generic_category(), "scripted removal failure");
    }
    FileOps::system().remove(path);
}

void FaultyFileOps::rename(const std::filesystem::path& source, const std::filesystem::path& target) const {
    // Matched by the new name, not the old one.
    if (const int error = faultFor(renameFaults_, target)) {
        throw std::system_error(error, std::generic_category(), "scripted rename failure");
    }
    FileOps::system().rename(source, target);
}

} // namespace lyrelle::test
