/*
 * Turns dropped or chosen files and folders into one sorted list of importable files. Folders are
 * walked recursively, files given directly are only filtered, and the whole result is then sorted
 * as one list, so the order of the roots does not group it. File system errors are taken as error
 * codes rather than exceptions: what cannot be read is left out.
 */
#include "Views/Admin/ImportFiles.hpp"

#include "Model/AppModel.hpp"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unicode/coll.h>
#include <unicode/unistr.h>

namespace lyrelle {
namespace {

bool isHidden(const std::filesystem::path& entry) {
    return entry.filename().native().starts_with('.');
}

// Follows a link to its target: a link to a regular file is imported as that file.
bool isRegularFile(const std::filesystem::directory_entry& entry) {
    // With the error code, a link whose target is gone gives false instead of throwing.
    std::error_code error;
    return entry.is_regular_file(error);
}

void walk(const std::filesystem::path& folder, std::vector<std::filesystem::path>& collected) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // An error ends the walk of this folder but keeps the files already collected. Links to
    // folders are not entered, as that option is not set, so a link cycle cannot trap the walk.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        if (isHidden(entry.path())) {
            // Keeps the walk out of a hidden folder; `continue` alone would skip only the folder's
            // own entry. This has to be set before the iterator advances.
            it.disable_recursion_pending();
            continue;
        }
        // The name is tested first, which spares a file status query for other files.
        if (isImportable(entry.path()) && isRegularFile(entry)) {
            collected.push_back(entry.path());
        }
    }
}

// One collator per sort: ICU's collators may not be shared between threads.
std::unique_ptr<icu::Collator> fileManagerCollator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(
        icu::Collator::createInstance(icu::Locale(QLocale().name().toLatin1().constData()), status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    // Secondary strength ignores case but keeps accents apart. With numeric collation, "Piste 2"
    // comes before "Piste 10".
    made->setStrength(icu::Collator::SECONDARY);
    made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return U_FAILURE(status) ? nullptr : std::move(made);
}

// How many leading bytes every path shares, up to and including a "/": a shared folder orders
// nothing, so keys are made from what follows it (no collation unit spans a "/").
std::size_t sharedFolderLength(const std::vector<std::filesystem::path>& paths) {
    if (paths.empty()) {
        return 0;
    }
    std::string_view shared = paths.front().native();
    for (const std::filesystem::path& path : paths) {
        const std::string_view text = path.native();
        const auto [end, unused] = std::ranges::mismatch(shared, text);
        shared = shared.substr(0, std::size_t(end - shared.begin()));
    }
    // Cutting back to the last "/" keeps names whole: "/m/12.flac" and "/m/13.flac" share "/m/1",
    // but the keys start after "/m/", at byte 3. The result never exceeds a path's length, as
    // `sortKey` requires.
    const std::size_t slash = shared.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The key that orders `path` from byte `from` on: made once per path, so that the sort itself
// compares bytes.
std::string sortKey(const icu::Collator& collator, const std::filesystem::path& path, std::size_t from) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(std::string_view(path.native()).substr(from));
    std::string key(256, '\0');
    auto length = collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    // ICU returns the length the key needs even when the buffer is too small, so a long path takes
    // a second call with the exact size.
    if (length > int32_t(key.size())) {
        key.resize(std::size_t(length));
        length = collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), length);
    }
    key.resize(std::size_t(length));
    return key;
}

} // namespace

// The extension set is built once, at the first call. Case does not matter: "a.FLAC" is looked up
// as "flac". A name ending in a bare dot, or with no extension, is refused.
bool isImportable(const std::filesystem::path& file) {
    static const QSet<QString> extensions = [] {
        QSet<QString> made = AppModel::openableAudioExtensions();
        for (const char* more : {"zip", "ogg", "opus", "dsf", "dff"}) {
            made.insert(QString::fromLatin1(more));
        }
        return made;
    }();
    const std::string extension = file.extension().native();
    return extension.size() > 1 && extensions.contains(QString::fromStdString(extension.substr(1)).toLower());
}

std::vector<std::filesystem::path> collectImportFiles(const std::vector<std::filesystem::path>& roots) {
    std::vector<std::filesystem::path> collected;
    for (const std::filesystem::path& root : roots) {
        std::error_code error;
        // Follows links. A root that is missing or unreadable is neither a folder nor a file here,
        // and is passed over.
        const auto status = std::filesystem::status(root, error);
        if (std::filesystem::is_directory(status)) {
            walk(root, collected);
        } else if (std::filesystem::is_regular_file(status) && isImportable(root)) {
            collected.push_back(root);
        }
    }
    sortImportPaths(collected);
    return collected;
}

void sortImportPaths(std::vector<std::filesystem::path>& paths) {
    const auto collator = fileManagerCollator();
    // Without a collator the paths are still sorted, by plain path comparison.
    if (!collator) {
        std::stable_sort(paths.begin(), paths.end());
        return;
    }
    struct Keyed {
        std::string key;
        std::filesystem::path path;
    };
    // Must be computed before the loop below moves the paths away.
    const std::size_t shared = sharedFolderLength(paths);
    std::vector<Keyed> keyed;
    keyed.reserve(paths.size());
    for (std::filesystem::path& path : paths) {
        // Braces evaluate from left to right, so the key is read from the path before the path is
        // moved.
        keyed.push_back({sortKey(*collator, path, shared), std::move(path)});
    }
    // Names that differ only in case have equal keys; the stable sort leaves them in the order
    // they came.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    for (std::size_t at = 0; at < keyed.size(); ++at) {
        paths[at] = std::move(keyed[at].path);
    }
}

} // namespace lyrelle
