#pragma once

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/LibraryStats.hpp"
#include "Storage/StorageUsage.hpp"
#endif

#include <QString>
#include <filesystem>
#include <vector>

// The texts, rows and choices of the storage settings page. Pure functions, but for the listing of
// moveDestination.
namespace lyrelle::StorageSettingsRules {

// Where the library goes when the user chooses `chosen`: the folder itself when it holds nothing
// (".DS_Store" files left by another system do not count, and a folder that cannot be listed counts
// as empty), otherwise its subfolder "Lyrelle". Hidden entries count. Lists one level.
std::filesystem::path moveDestination(const std::filesystem::path& chosen);

// "Déplacement… 42 %" for 0.425: the whole percent reached, never rounded up.
QString progressText(double progress);

// A labelled value of the library's section.
struct Row {
    QString name; // what tests find it by
    QString label;
    QString value;
    bool operator==(const Row&) const = default;
};
// The library's figures, in order: downloaded tracks and albums, space used, unfinished downloads
// (only when they take a byte or more), free space (with its volume's name when known).
std::vector<Row> libraryRows(const LibraryStats& stats, const StorageUsage& usage);
// "1234 titres · 56,7 Go": the whole library on the server.
QString clusterText(const LibraryStats& stats);
// The artwork can be emptied only online (it is fetched again at the next sync) and when not empty.
bool artworkClearable(const StorageUsage& usage, bool online);

} // namespace lyrelle::StorageSettingsRules
