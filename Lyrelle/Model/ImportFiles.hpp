#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace lyrelle {

// Which files the import takes from what the administrator dropped or chose, and in which order.
//
// Threading: any thread; the walk blocks on the disk, so the import service calls it off the main thread.
// collectImportFiles makes the sort keys on a thread of its own while it walks.

// True when the lower-cased extension of `file` is one of the sixteen the server imports: the
// eleven the player opens, and zip, ogg, opus, dsf and dff.
bool isImportable(const std::filesystem::path& file);

// The importable regular files at or below `roots`, in the order of the file manager's listings.
// A missing root gives nothing; a folder is walked to any depth without following links to folders,
// hidden files and folders (with all they hold) left out, unreadable folders passed over. A link
// to a regular file counts as that file; a folder named like an audio file does not.
std::vector<std::filesystem::path> collectImportFiles(const std::vector<std::filesystem::path>& roots);

// Sorts by full path as the file manager lists names: the user's locale, case ignored, runs of
// digits compared by their value ("2.flac" before "10.flac"); equal paths keep their order.
void sortImportPaths(std::vector<std::filesystem::path>& paths);

} // namespace lyrelle
