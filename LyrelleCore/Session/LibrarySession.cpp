#include "Session/LibrarySession.hpp"

#include "Library/LibraryStore.hpp"
#include "Library/PathGuard.hpp"
#include "Server/TransportError.hpp"
#include "Server/URLParts.hpp"
#include "Session/SyncEngine.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Storage/DownloadManager.hpp"
#include "Storage/DownloadTransfer.hpp"
#include "Storage/LibraryMoveError.hpp"

#include <cstdlib>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace lyrelle {
namespace fs = std::filesystem;
namespace {

constexpr int accountKeyLength = 110;
constexpr int libraryNameLength = 60;
constexpr std::string_view productFolderName = "Lyrelle";
// The lowest priority a thread can take for itself; the kernel derives its disk priority from it.
constexpr int loudnessNiceness = 19;

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    // HOME unset, as under some service managers: the account's own entry.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

// The stored library folder, when it is one: an absolute path. Anything else (an empty text) would
// put the library under the process's working folder.
std::optional<fs::path> storedRoot(const std::optional<std::string>& text) {
    if (!text || !fs::path(*text).is_absolute()) {
        return std::nullopt;
    }
    return fs::path(*text);
}

// The base URL's host, or "server" when it has none, with "-" and the port when it names one.
std::string serverLabel(std::string_view baseURL) {
    const auto url = URLParts::of(baseURL);
    std::string label = url ? url->host : "server";
    if (url && url->port) {
        label += '-';
        label += std::to_string(*url->port);
    }
    return label;
}

// A folder whose marker names another account is that account's library, never this one's.
bool isAnotherAccountsLibrary(const fs::path& folder, const std::string& key) {
    const auto owner = StorageManager::libraryOwner(folder);
    return owner && *owner != key;
}

// The default library folder, unless another account keeps its library there (one person's accounts
// on two servers share a display name): then the same name followed by the server, then by the
// account key, which names no other account.
fs::path unclaimedDefaultRoot(const fs::path& preferred, std::string_view baseURL, const std::string& key) {
    const std::string name = preferred.filename().string();
    const auto namedAfter = [&](const std::string& suffix) {
        return preferred.parent_path() / PathGuard::safeComponent(name + " (" + suffix + ")", name,
                                                                  libraryNameLength + accountKeyLength + 3);
    };
    const fs::path candidates[] = {preferred, namedAfter(serverLabel(baseURL)), namedAfter(key)};
    for (const fs::path& candidate : candidates) {
        if (!isAnotherAccountsLibrary(candidate, key)) {
            return candidate;
        }
    }
    return candidates[std::size(candidates) - 1];
}

// Releases the session's move flag when the move ends, however it ends.
class MoveTurn {
public:
    explicit MoveTurn(std::atomic<bool>& moving) : moving_(moving) {}
    ~MoveTurn() { moving_ = false; }
    MoveTurn(const MoveTurn&) = delete;
    MoveTurn& operator=(const MoveTurn&) = delete;

private:
    std::atomic<bool>& moving_;
};

} // namespace

std::shared_ptr<LibrarySession> LibrarySession::open(APIClient& api, Account account,
                                                     const Options& options) {
    return std::make_shared<LibrarySession>(Token{}, api, std::move(account), options);
}

LibrarySession::LibrarySession(Token, APIClient& api, Account account, const Options& options)
    : api_(api), account_(std::move(account)), decodesCodec_(options.decodesCodec), auth_(api),
      loudnessWorker_("lyrelle.loudness", 1) {
    // The worker's only thread takes this first. Lowering a priority is always allowed; should it
    // fail anyway, the analysis merely runs at the normal one.
    loudnessWorker_.post(
        [] { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), loudnessNiceness); });

    const std::string key = accountKey(api_.baseURL(), account_.id);
    const fs::path folder = options.dataDirectory / accountsFolderName / key;
    fs::create_directories(folder);
    // The store, the artwork and the stream cache are the account's user's alone, whatever the umask;
    // the folder of an earlier version is tightened too. Where modes cannot be set, nothing better
    // can be done.
    std::error_code unchanged;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, unchanged);
    store_ = std::make_unique<LibraryStore>(folder / databaseName);

    auto stored = storedRoot(store_->value(libraryRootKey));
    // Stored by an earlier version that let two accounts share the default folder.
    if (stored && isAnotherAccountsLibrary(*stored, key)) {
        stored.reset();
    }
    const fs::path root = options.libraryRoot ? *options.libraryRoot
                          : stored            ? *stored
                                   : unclaimedDefaultRoot(defaultLibraryRoot(account_, options.musicFolder),
                                                          api_.baseURL(), key);
    storage_ = std::make_unique<StorageManager>(folder, root, key, VolumeInfo::system(), Clock::system(),
                                                *options.libraryFiles);
    std::error_code ignored;
    if (options.libraryRoot || !stored || fs::exists(root, ignored)) {
        try {
            storage_->prepareRoot();
        } catch (const std::exception&) {
            // Whether downloads can use the folder is the download manager's own test.
        }
    }
    store_->setValue(libraryRootKey, root.string());

    artwork_ = std::make_shared<ArtworkStore>(api_, storage_->artworkDirectory());
    transfer_ = std::make_unique<DownloadTransfer>(*store_, api_, *storage_, *artwork_);
    downloads_ = std::make_unique<DownloadManager>(
        *store_, api_.connectivity(), *storage_, transfer_->fetchFunction(), options.maxConcurrentDownloads);
    sync_ = std::make_unique<SyncEngine>(*store_, api_, downloads_.get(), artwork_, cancel_.get_token());
}

LibrarySession::~LibrarySession() {
    // The members go after this, the sync engine first, which waits for its artwork prefetch: closed
    // now, the artwork store ends that wait at once, so that a server holding the images cannot hold
    // the release too.
    artwork_->close();
}

std::string LibrarySession::accountKey(std::string_view baseURL, std::string_view accountID) {
    return PathGuard::safeComponent(serverLabel(baseURL) + "_" + std::string(accountID), "account",
                                    accountKeyLength);
}

fs::path LibrarySession::defaultLibraryRoot(const Account& account, const fs::path& musicFolder) {
    const fs::path music = musicFolder.empty() ? homeFolder() / "Music" : musicFolder;
    const std::string& name = account.displayName.empty() ? account.email : account.displayName;
    return music / productFolderName / PathGuard::safeComponent(name, "Bibliothèque", libraryNameLength);
}

void LibrarySession::pin(PinKind kind, std::string_view id, std::span<const std::string> trackIDs) {
    store_->setPinned(kind, id, true);
    downloads_->enqueue(trackIDs);
}

void LibrarySession::unpin(PinKind kind, std::string_view id, std::span<const std::string> trackIDs) {
    store_->setPinned(kind, id, false);
    downloads_->removeMany(store_->unpinnedTrackIDs(trackIDs));
}

std::int64_t LibrarySession::enqueueDownloads(std::span<const std::string> trackIDs) {
    return downloads_->enqueue(trackIDs);
}

void LibrarySession::moveLibrary(const fs::path& to, const StorageManager::MoveProgress& progress) {
    if (closed_) {
        // The store no longer lists the downloads: a move now would leave them all behind.
        throw CancelledError();
    }
    // Refused before pausing: resuming after the refusal would let downloads into the folder that
    // the running move is copying.
    if (moving_.exchange(true)) {
        throw LibraryMoveError::alreadyRunning();
    }
    const MoveTurn turn(moving_);
    downloads_->pauseAll();
    // A transfer past its last check for a stop would still file into the old folder after the copy.
    downloads_->awaitTransfers();
    std::vector<StorageManager::LibraryFile> files;
    for (const auto& file : store_->downloadedFiles()) {
        files.push_back({file.relativePath, file.sizeBytes});
    }
    try {
        storage_->moveLibrary(to, files, progress, [this](const fs::path& folder) {
            // The store drops a failed write; read back, since the old folder is cleared only once
            // the next launch is sure to open the new one.
            store_->setValue(libraryRootKey, folder.string());
            if (store_->value(libraryRootKey) != folder.string()) {
                throw LibraryMoveError::writeFailed();
            }
        });
    } catch (...) {
        downloads_->resumeAll();
        throw;
    }
    downloads_->resumeAll();
}

void LibrarySession::close() {
    closed_ = true;
    cancel_.request_stop();
    // Every artwork request ends now, the prefetch's, the views' and the transfers' covers alike.
    artwork_->close();
    // The stopped transfers and the back-offs cut short put their rows back in the queue: only then
    // does the store close.
    downloads_->shutdown();
    store_->close();
}

} // namespace lyrelle
