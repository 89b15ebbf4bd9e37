#include "Library/LibraryStore.hpp"

#include "Base/FileDescriptor.hpp"
#include "Library/LibrarySchema.hpp"
#include "Library/SQLiteError.hpp"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace lyrelle {
namespace {

constexpr std::string_view revisionKey = "library.rev";
constexpr mode_t privateMode = 0600;

// The folder comes first so that a path that cannot hold a database fails before SQLite creates
// anything. The database (an account's listening history and playlists) is its user's alone, whatever
// the umask: made with mode 0600 before SQLite opens it, which gives its -wal and -shm files the
// database's mode; the files of an earlier version are tightened. A failure here leaves the opening
// to report what is wrong.
const std::filesystem::path& withPrivateFileCreated(const std::filesystem::path& path) {
    if (const auto folder = path.parent_path(); !folder.empty()) {
        std::filesystem::create_directories(folder);
    }
    if (const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, privateMode)); file) {
        ::fchmod(file.get(), privateMode);
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        ::chmod((path.string() + suffix).c_str(), privateMode);
    }
    return path;
}

// An optional "+" or "-", then one or more decimal digits and nothing else, within int64.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
    const std::string_view digits = text.starts_with('+') || text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::string_view parsed = text.starts_with('+') ? digits : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    if (error != std::errc() || end != parsed.data() + parsed.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

LibraryStore::Lock::Lock(LibraryStore& store) : store_(store) {
    if (store_.owner_.load() == std::this_thread::get_id()) {
        throw std::logic_error("LibraryStore called from inside one of its own operations");
    }
    store_.mutex_.lock();
    store_.owner_.store(std::this_thread::get_id());
}

LibraryStore::Lock::~Lock() {
    store_.owner_.store(std::thread::id());
    store_.mutex_.unlock();
}

LibraryStore::LibraryStore(std::filesystem::path path)
    : path_(std::move(path)), db_(withPrivateFileCreated(path_)) {
    migrate(db_);
    try {
        createListOrderIndexes(db_);
    } catch (const SQLiteError&) {
        // A store of a later version keeps the indexes it has; the lists read without them.
    }
    normaliseSearchIndex(db_);
}

void LibraryStore::close() {
    const Lock lock(*this);
    db_.close();
}

std::optional<std::string> LibraryStore::value(std::string_view key) {
    const Lock lock(*this);
    try {
        return db_.scalarText("SELECT value FROM kv WHERE key = ?", {key});
    } catch (const SQLiteError&) {
        return std::nullopt;
    }
}

void LibraryStore::setValue(std::string_view key, const std::optional<std::string>& value) {
    const Lock lock(*this);
    try {
        if (value) {
            db_.run("INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = "
                    "excluded.value",
                    {key, *value});
        } else {
            db_.run("DELETE FROM kv WHERE key = ?", {key});
        }
    } catch (const SQLiteError&) {
        // A setting that cannot be written is read back as before; nothing more to do.
    }
}

std::int64_t LibraryStore::libraryRevision() {
    return parseDecimal(value(revisionKey).value_or("0")).value_or(0);
}

} // namespace lyrelle
