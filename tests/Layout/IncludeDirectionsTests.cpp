#include "ServerDouble/SourceTree.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

// The folders of the tree depend on each other one way only; a newcomer can then read a folder knowing
// everything below it and nothing above. These tests read the includes, so an arrow that runs back up
// fails here rather than in a review.

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using Folders = std::set<std::string>;
// For each folder below a root, the other folders of that root that its files include.
using FolderGraph = std::map<std::string, Folders>;

FolderGraph includesBetweenFolders(const fs::path& root, const std::string& includePrefix) {
    Folders folders;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_directory()) {
            folders.insert(entry.path().filename().string());
        }
    }
    const std::regex include("^\\s*(#include|Q_MOC_INCLUDE\\()\\s*\"" + includePrefix + "([A-Za-z]+)/");
    FolderGraph graph;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) {
            continue;
        }
        const std::string from = entry.path().lexically_relative(root).begin()->string();
        if (!folders.contains(from)) {
            continue;
        }
        std::ifstream file(entry.path());
        std::smatch match;
        for (std::string line; std::getline(file, line);) {
            if (std::regex_search(line, match, include) && folders.contains(match[2]) && match[2] != from) {
                graph[from].insert(match[2]);
            }
        }
    }
    return graph;
}

Folders includedBy(const FolderGraph& graph, const std::string& folder) {
    return graph.contains(folder) ? graph.at(folder) : Folders{};
}

// The folders reached from `from` that include it back, empty when no arrow from `from` runs in a circle.
Folders foldersOnACircle(const FolderGraph& graph, const std::string& from) {
    const Folders first = includedBy(graph, from);
    std::vector<std::string> pending(first.begin(), first.end());
    Folders seen;
    Folders onCircle;
    while (!pending.empty()) {
        const std::string folder = pending.back();
        pending.pop_back();
        if (!seen.insert(folder).second) {
            continue;
        }
        const Folders next = includedBy(graph, folder);
        if (next.contains(from)) {
            onCircle.insert(folder);
        }
        pending.insert(pending.end(), next.begin(), next.end());
    }
    return onCircle;
}

void expectNoCircle(const FolderGraph& graph) {
    for (const auto& [folder, includes] : graph) {
        EXPECT_EQ(foldersOnACircle(graph, folder), Folders{}) << folder << " is included back by these";
    }
}

TEST(IncludeDirections, TheCoresFoldersStackOneWayWithThePlatformOnBaseAlone) {
    const FolderGraph core = includesBetweenFolders(test::sourcePath("LyrelleCore"), "");
    expectNoCircle(core);
    EXPECT_EQ(includedBy(core, "Base"), Folders{});
    EXPECT_EQ(includedBy(core, "Platform"), Folders{"Base"});
    EXPECT_FALSE(includedBy(core, "Server").contains("Library"));
}

TEST(IncludeDirections, TheApplicationModelReadsNoView) {
    const FolderGraph application = includesBetweenFolders(test::sourcePath("Lyrelle"), "");
    EXPECT_FALSE(includedBy(application, "Model").contains("Views"));
}

// Every feature rests on the shared folders; features reach each other only through the shell's
// tables, and nothing below the shell includes it.
TEST(IncludeDirections, EveryViewFeatureRestsOnTheSharedFoldersAlone) {
    const FolderGraph views = includesBetweenFolders(test::sourcePath("Lyrelle/Views"), "Views/");
    expectNoCircle(views);
    EXPECT_EQ(includedBy(views, "Common"), Folders{});
    const Folders shared{"Artwork", "Common", "Tracks"};
    for (const auto& [feature, includes] : views) {
        if (feature == "Shell") {
            continue;
        }
        for (const std::string& included : includes) {
            EXPECT_TRUE(shared.contains(included)) << feature << " includes " << included;
        }
    }
}

} // namespace
} // namespace lyrelle
