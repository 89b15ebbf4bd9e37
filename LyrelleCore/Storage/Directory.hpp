#pragma once

#include <dirent.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle {

struct DirectoryCloser {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

// An open directory stream, closed with the object.
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

// The next entry other than "." and ".."; nullptr at the end. A read error sets errno and also ends.
dirent* nextEntry(DIR* stream);

// The names in `folder`; none when it cannot be opened or read to the end.
std::optional<std::vector<std::string>> folderNames(const std::filesystem::path& folder);

} // namespace lyrelle
