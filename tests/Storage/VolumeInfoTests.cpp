/*
 * Checks how a path is matched to the mount that holds it, how escaped label names are decoded,
 * and what the running system reports for real paths. The MountTable tests pass fixed text to
 * static functions, so they do not depend on the machine's mounts, while the last test queries the
 * live system and needs a mounted /proc.
 */
#include "Platform/MountTable.hpp"
#include "Platform/VolumeInfo.hpp"
#include "Support/TempDir.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;

TEST(MountTable, TheDeepestLastMountHoldsAPath) {
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 8:17 / /media/ann/My\\040Disk rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
        "31 22 0:27 / /media/ann/My rw - tmpfs tmpfs rw\n"
        "40 22 0:30 / /home rw - btrfs /dev/sda2 rw\n"
        "41 40 8:33 / /home rw - ext4 /dev/sdc1 rw\n"
        "50 22 0:40 / /mnt/odd rw master:2 propagate_from:1 unbindable - nfs srv:/x rw\n"
        "not a mount line\n"
        "60 22 0:41 / /mnt/short rw\n";
    // /home is mounted twice and the later line wins, hence /dev/sdc1. MyDiskette merely starts
    // with the characters of the mount point My, so it falls back to the root. The /mnt/short line
    // lacks the " - " separator and is skipped.
    const struct {
        fs::path path;
        std::optional<MountTable::Mount> expected;
    } rows[] = {
        {"/etc/hosts", MountTable::Mount{"/", "/dev/sda1"}},
        {"/media/ann/My Disk/Music", MountTable::Mount{"/media/ann/My Disk", "/dev/sdb1"}},
        {"/media/ann/My", MountTable::Mount{"/media/ann/My", "tmpfs"}},
        {"/media/ann/MyDiskette", MountTable::Mount{"/", "/dev/sda1"}},
        {"/home/ann", MountTable::Mount{"/home", "/dev/sdc1"}},
        {"/mnt/odd/a", MountTable::Mount{"/mnt/odd", "srv:/x"}},
        {"/mnt/short/a", MountTable::Mount{"/", "/dev/sda1"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MountTable::holding(mountinfo, row.path), row.expected) << row.path;
    }
    EXPECT_EQ(MountTable::holding("", "/etc"), std::nullopt);
}

TEST(MountTable, DecodesLabelLinkNames) {
    const std::pair<std::string, std::string> rows[] = {
        {"My\\x20Disk", "My Disk"}, {"a\\x2fb", "a/b"}, {"Musique", "Musique"},
        {"cut\\x2", "cut\\x2"},     {"\\xzz", "\\xzz"},
    };
    // An escape that is cut short or has no hex digits stays in the label unchanged.
    for (const auto& [name, label] : rows) {
        EXPECT_EQ(MountTable::decodeLabel(name), label) << name;
    }
}

TEST(SystemVolumeInfo, AnswersForExistingPathsOnly) {
    const VolumeInfo& volumes = VolumeInfo::system();
    const test::TempDir temp;
    fs::create_directory(temp / "sub");

    EXPECT_GT(volumes.availableBytes(temp.path()).value_or(0), 0);
    EXPECT_EQ(volumes.volumeID(temp.path()), volumes.volumeID(temp / "sub"));
    // /proc is a file system of its own, so its ID must differ from the temporary folder's.
    EXPECT_NE(volumes.volumeID(temp.path()), volumes.volumeID("/proc"));
    EXPECT_EQ(volumes.volumeName("/proc/self"), "proc");

    EXPECT_EQ(volumes.availableBytes(temp / "missing"), std::nullopt);
    EXPECT_EQ(volumes.volumeID(temp / "missing"), std::nullopt);
    EXPECT_EQ(volumes.volumeName(temp / "missing"), "");
}

} // namespace
} // namespace lyrelle
