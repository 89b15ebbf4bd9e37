#pragma once

#include <filesystem>
#include <string>

namespace lyrelle::test {

// An existing folder made read-only for one test, root included, as a folder on a read-only volume
// is: bound onto itself and remounted read-only. Nothing in it can be created, changed or deleted
// until it goes. It needs root, as CI runs.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool isReadOnly() const { return failure_.empty(); }
    // Why the folder could not be made read-only; empty when it is.
    const std::string& failure() const { return failure_; }

private:
    std::filesystem::path folder_;
    bool bound_ = false;
    std::string failure_;
};

} // namespace lyrelle::test
