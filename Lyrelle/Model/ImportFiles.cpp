#include "Model/ImportFiles.hpp"

#include "Model/AppModel.hpp"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
#include <unicode/coll.h>
#include <unicode/unistr.h>

namespace lyrelle {
namespace {

std::string_view fileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The sixteen extensions, lower-cased and sorted, so that an entry is told by its bytes alone.
const std::vector<std::string>& importableExtensions() {
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> made;
        for (const QString& extension : AppModel::openableAudioExtensions()) {
            made.push_back(extension.toLower().toStdString());
        }
        for (const char* more : {"zip", "ogg", "opus", "dsf", "dff"}) {
            made.emplace_back(more);
        }
        std::ranges::sort(made);
        return made;
    }();
    return extensions;
}

// As std::filesystem::path::extension: after the last dot of the name, a leading dot not counting.
bool isImportableName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    const std::string_view extension = name.substr(dot + 1);
    std::array<char, 8> lowered{};
    if (extension.empty() || extension.size() > lowered.size()) {
        return false;
    }
    std::ranges::transform(extension, lowered.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return std::ranges::binary_search(importableExtensions(),
                                      std::string_view(lowered.data(), extension.size()));
}

// Follows a link to its target: a link to a regular file is imported as that file.
bool isRegularFile(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    return entry.is_regular_file(error);
}

// One collator per thread: ICU's collators may not be shared between threads.
std::unique_ptr<icu::Collator> fileManagerCollator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(
        icu::Collator::createInstance(icu::Locale(QLocale().name().toLatin1().constData()), status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    made->setStrength(icu::Collator::SECONDARY);
    made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return U_FAILURE(status) ? nullptr : std::move(made);
}

// How many leading bytes every text shares, up to and including a "/": a shared folder orders
// nothing, so keys are made from what follows it (no collation unit spans a "/").
template <typename Texts> std::size_t sharedFolderLength(const Texts& texts) {
    if (texts.empty()) {
        return 0;
    }
    std::string_view shared = texts.front();
    for (const std::string_view text : texts) {
        const auto [end, unused] = std::ranges::mismatch(shared, text);
        shared = shared.substr(0, std::size_t(end - shared.begin()));
    }
    const std::size_t slash = shared.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The key that orders `path` from byte `from` on: made once per path, so that the sort itself
// compares bytes.
std::string sortKey(const icu::Collator& collator, std::string_view path, std::size_t from) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(path.substr(from));
    std::string key(256, '\0');
    auto length = collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (length > int32_t(key.size())) {
        key.resize(std::size_t(length));
        length = collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), length);
    }
    key.resize(std::size_t(length));
    return key;
}

struct Keyed {
    std::string key;
    std::filesystem::path path;
};

// The paths of `keyed` in key order, equal keys in the order met. Sorting positions rather than the
// entries themselves moves a quarter of the bytes.
std::vector<std::filesystem::path> inKeyOrder(std::vector<Keyed>& keyed) {
    std::vector<std::uint32_t> order(keyed.size());
    std::iota(order.begin(), order.end(), std::uint32_t(0));
    std::ranges::stable_sort(order,
                             [&](std::uint32_t a, std::uint32_t b) { return keyed[a].key < keyed[b].key; });
    std::vector<std::filesystem::path> paths;
    paths.reserve(keyed.size());
    for (const std::uint32_t at : order) {
        paths.push_back(std::move(keyed[at].path));
    }
    return paths;
}

// Makes the sort keys of the paths the walk finds on a thread of its own, in the order they come,
// so that the keys are ready about when the walk ends. The walk hands over bare strings: making a
// path of one (splitting it into its parts) is left to this thread too.
class KeyMaker {
public:
    explicit KeyMaker(std::size_t shared) : shared_(shared), worker_([this] { run(); }) {}
    KeyMaker(const KeyMaker&) = delete;
    KeyMaker& operator=(const KeyMaker&) = delete;
    ~KeyMaker() { finish(); }

    void add(std::vector<std::string>& found) {
        {
            const std::scoped_lock lock(mutex_);
            if (pending_.empty()) {
                pending_.swap(found);
            } else {
                std::ranges::move(found, std::back_inserter(pending_));
            }
        }
        found.clear();
        wake_.notify_one();
    }

    // The paths in key order, or in plain path order when no collator could be made.
    std::vector<std::filesystem::path> sorted() {
        finish();
        if (!collated_) {
            std::vector<std::filesystem::path> paths;
            paths.reserve(keyed_.size());
            for (Keyed& entry : keyed_) {
                paths.push_back(std::move(entry.path));
            }
            std::stable_sort(paths.begin(), paths.end());
            return paths;
        }
        return inKeyOrder(keyed_);
    }

private:
    void finish() {
        {
            const std::scoped_lock lock(mutex_);
            finished_ = true;
        }
        wake_.notify_one();
        if (worker_.joinable()) {
            worker_.join();
        }
    }

    void run() {
        const auto collator = fileManagerCollator();
        collated_ = collator != nullptr;
        std::vector<std::string> taken;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return finished_ || !pending_.empty(); });
                if (pending_.empty()) {
                    return;
                }
                taken.swap(pending_);
            }
            for (std::string& path : taken) {
                keyed_.push_back(
                    {collator ? sortKey(*collator, path, shared_) : std::string(), std::move(path)});
            }
            taken.clear();
        }
    }

    const std::size_t shared_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> pending_;
    bool finished_ = false;
    // Written by the worker only, read once it has been joined.
    bool collated_ = false;
    std::vector<Keyed> keyed_;
    std::thread worker_;
};

// Paths found are handed over in batches: one lock per batch rather than per file.
constexpr std::size_t batchSize = 256;

void walk(const std::filesystem::path& folder, std::vector<std::string>& found, KeyMaker& keys) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string_view name = fileName(entry.path().native());
        if (name.starts_with('.')) {
            it.disable_recursion_pending();
            continue;
        }
        if (isImportableName(name) && isRegularFile(entry)) {
            found.push_back(entry.path().native());
            if (found.size() == batchSize) {
                keys.add(found);
            }
        }
    }
}

} // namespace

bool isImportable(const std::filesystem::path& file) {
    return isImportableName(fileName(file.native()));
}

std::vector<std::filesystem::path> collectImportFiles(const std::vector<std::filesystem::path>& roots) {
    namespace fs = std::filesystem;
    std::vector<fs::file_status> statuses;
    // What every path collected starts with: a folder's name and a "/", a file's own path.
    std::vector<std::string> starts;
    for (const fs::path& root : roots) {
        std::error_code error;
        statuses.push_back(fs::status(root, error));
        if (fs::is_directory(statuses.back())) {
            starts.push_back((root / "").native());
        } else if (fs::is_regular_file(statuses.back())) {
            starts.push_back(root.native());
        }
    }
    KeyMaker keys(sharedFolderLength(starts));
    std::vector<std::string> found;
    for (std::size_t at = 0; at < roots.size(); ++at) {
        if (fs::is_directory(statuses[at])) {
            walk(roots[at], found, keys);
        } else if (fs::is_regular_file(statuses[at]) && isImportable(roots[at])) {
            found.push_back(roots[at].native());
        }
    }
    keys.add(found);
    return keys.sorted();
}

void sortImportPaths(std::vector<std::filesystem::path>& paths) {
    const auto collator = fileManagerCollator();
    if (!collator) {
        std::stable_sort(paths.begin(), paths.end());
        return;
    }
    std::vector<std::string_view> texts;
    texts.reserve(paths.size());
    for (const std::filesystem::path& path : paths) {
        texts.emplace_back(path.native());
    }
    const std::size_t shared = sharedFolderLength(texts);
    std::vector<Keyed> keyed;
    keyed.reserve(paths.size());
    for (std::filesystem::path& path : paths) {
        keyed.push_back({sortKey(*collator, path.native(), shared), std::move(path)});
    }
    paths = inKeyOrder(keyed);
}

} // namespace lyrelle
