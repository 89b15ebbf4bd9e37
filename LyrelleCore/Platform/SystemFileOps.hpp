#pragma once

#include "Platform/FileOps.hpp"

namespace lyrelle {

// File operations on Linux. A copy goes through copy_file_range, which lets the kernel copy without
// a trip through user space and share the blocks (a reflink) on file systems that can, such as
// btrfs and XFS; where the kernel refuses it between two file systems, a read and write loop does
// the copy.
class SystemFileOps final : public FileOps {
public:
    void copyFile(const std::filesystem::path& source, const std::filesystem::path& target) const override;
    void remove(const std::filesystem::path& path) const override;
    void rename(const std::filesystem::path& source, const std::filesystem::path& target) const override;
};

} // namespace lyrelle
