/*
 * Exercises file reads against real temporary files and uses Linux's /proc/self to see what the
 * process holds open. The tests count descriptors before a source is built, while it lives and
 * after it is gone, so a leak shows as a changed count. Contents come from a fixed byte formula,
 * which lets a test work out the expected byte at an offset without keeping a copy.
 */
#include "Audio/LocalFileSource.hpp"
#include "Audio/SourceError.hpp"
#include "Support/TempDir.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace lyrelle {
namespace {

// The iterator holds a descriptor on the folder while it counts, so the result is one too high.
// Both sides of a comparison carry the same extra one, so differences stay right.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Byte i is i * 7 % 251, a pattern that repeats every 251 bytes, so a read from a slightly wrong
// offset gives other values. At offset 950 it is 6650 % 251 = 124.
std::filesystem::path writeBytes(const std::filesystem::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) {
        out.put(char(i * 7 % 251));
    }
    return path;
}

TEST(LocalFileSource, MissingFileThrowsENOENTAndLeaksNoDescriptor) {
    test::TempDir dir;
    const auto before = openDescriptors();
    try {
        LocalFileSource source(dir / "absent.flac");
        FAIL() << "opened a missing file";
    } catch (const SourceError& error) {
        EXPECT_EQ(error, SourceError::io(ENOENT));
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(LocalFileSource, ReadsUpToTheEndAndClosesOnDestruction) {
    test::TempDir dir;
    const auto path = writeBytes(dir / "data.bin", 1000);
    const auto before = openDescriptors();
    {
        LocalFileSource source(path);
        EXPECT_EQ(source.length(), 1000);
        EXPECT_TRUE(source.isLocal());
        EXPECT_EQ(source.bufferedFraction(), 1.0);

        std::vector<std::uint8_t> buffer(100);
        EXPECT_EQ(source.read(950, buffer.data(), 100), 50); // straddles the end
        EXPECT_EQ(buffer[0], std::uint8_t(950 * 7 % 251));
        EXPECT_EQ(source.read(1000, buffer.data(), 100), 0);
        EXPECT_EQ(source.read(5000, buffer.data(), 100), 0);
        EXPECT_EQ(source.read(0, buffer.data(), 0), 0);

        // Neither call may stop a local file's reads: the next read must still give all 10 bytes,
        // even before resumeReads().
        source.interruptReads();
        source.cancel();
        EXPECT_EQ(source.read(10, buffer.data(), 10), 10);
        source.resumeReads();
        EXPECT_EQ(openDescriptors(), before + 1);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(LocalFileSource, ConcurrentReadsGiveIdenticalBytes) {
    test::TempDir dir;
    const auto path = writeBytes(dir / "data.bin", 1 << 20);
    LocalFileSource source(path);
    std::vector<std::uint8_t> first(1 << 20);
    std::vector<std::uint8_t> second(1 << 20);
    auto readAll = [&](std::vector<std::uint8_t>& into) {
        // The step does not divide the length: 256 reads of 4093 bytes leave a last one of 768,
        // which the min() below keeps inside the vector.
        for (std::int64_t offset = 0; offset < source.length(); offset += 4093) {
            source.read(offset, into.data() + offset, std::min<std::int64_t>(4093, source.length() - offset));
        }
    };
    std::thread a([&] { readAll(first); });
    std::thread b([&] { readAll(second); });
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[12345], std::uint8_t(12345 * 7 % 251));
}

TEST(LocalFileSource, DescriptorIsClosedOnExec) {
    test::TempDir dir;
    LocalFileSource source(writeBytes(dir / "data.bin", 10));
    // The links in /proc/self/fd hold resolved paths, so a temporary folder reached through a
    // symlink would never match unless made canonical.
    const auto path = std::filesystem::canonical(dir / "data.bin");
    std::string descriptor;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path) {
            descriptor = entry.path().filename().string();
        }
    }
    ASSERT_FALSE(descriptor.empty());
    std::ifstream info("/proc/self/fdinfo/" + descriptor);
    std::string key;
    std::string flags;
    // The file holds pairs of a key and a value; the loop stops with the value after "flags:" in
    // hand, which is octal, hence base 8 below.
    while (info >> key >> flags && key != "flags:") {
    }
    EXPECT_NE(std::stoi(flags, nullptr, 8) & 02000000, 0); // O_CLOEXEC
}

} // namespace
} // namespace lyrelle
