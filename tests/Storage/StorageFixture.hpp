#pragma once

#include "Base/Clock.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/FakeVolumeInfo.hpp"
#include "Support/FaultyFileOps.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace lyrelle::test {

// A storage manager over a fresh folder: the account's data folder and a library folder that does not
// exist yet, both on one fake volume mounted on the test's folder.
class StorageFixture : public ::testing::Test {
protected:
    StorageFixture() { volumes.mount(base, {.id = 1, .availableBytes = 5'000'000'000, .name = "Musique"}); }

    static void writeFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static std::string fileText(const std::filesystem::path& path) {
        std::ifstream stream(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }

    // The names in a folder, sorted.
    static std::vector<std::string> names(const std::filesystem::path& folder) {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            result.push_back(entry.path().filename().string());
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    std::filesystem::path marker() const { return root / ".lyrelle" / "library.json"; }

    TempDir temp;
    const std::filesystem::path base = std::filesystem::canonical(temp.path());
    const std::filesystem::path data = base / "Accounts" / "nas_42";
    const std::filesystem::path root = base / "Music" / "Lyrelle" / "Ann";
    FakeClock clock{Timestamp{1714552200.123}};
    FakeVolumeInfo volumes;
    FaultyFileOps files;
    StorageManager storage{data, root, "nas_42", volumes, clock, files};
};

} // namespace lyrelle::test
