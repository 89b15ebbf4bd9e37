#pragma once

#include "Platform/FileOps.hpp"

#include <filesystem>
#include <functional>

namespace lyrelle::test {

// The system's file operations with a call before each copy (given its target), removal and rename,
// and after each removal and rename, on the calling thread: a test learns that a step was reached and may
// hold the thread there (or end the process) as long as it needs. Set the calls before handing the object
// over.
class WatchedFileOps final : public FileOps {
public:
    using Watch = std::function<void(const std::filesystem::path& target)>;

    Watch beforeCopy;
    Watch beforeRemove;
    Watch afterRemove;
    Watch beforeRename;
    Watch afterRename;

    void copyFile(const std::filesystem::path& source, const std::filesystem::path& target) const override;
    void remove(const std::filesystem::path& path) const override;
    void rename(const std::filesystem::path& source, const std::filesystem::path& target) const override;
};

} // namespace lyrelle::test
