#pragma once

#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "Server/Connectivity.hpp"
#include "ServerDouble/ServerDouble.hpp"
#include "Session/LibrarySession.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/SignedInStore.hpp"
#include "Support/TempDir.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace lyrelle::test {

// A library session of the signed-in listener Ann ("u1") on the server double, with its data and
// music folders in a fresh folder. The session is opened by `open`, so that a test can prepare the
// account's store first.
struct SessionWorld {
    static void writeFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    LibrarySession& open() {
        session = LibrarySession::open(client, account, options);
        return *session;
    }

    std::filesystem::path accountFolder() const {
        return options.dataDirectory / "Accounts" / LibrarySession::accountKey(client.baseURL(), account.id);
    }
    std::filesystem::path databasePath() const { return accountFolder() / "library.sqlite"; }
    // Where Ann's library goes when nothing else is said.
    std::filesystem::path defaultRoot() const { return base / "Music" / "Lyrelle" / "Ann"; }

    // Writes rows straight into the session's store.
    template <class... Rows> void add(const Rows&... rows) {
        session->store().transaction([&](SQLiteConnection& db) {
            CatalogueWriter writer(db);
            (writer.add(rows), ...);
        });
    }

    ServerDouble server;
    Connectivity connectivity;
    APIClient client{server.baseURL(), signedInStore(server.baseURL()), connectivity};
    const Account account = client.account().value();
    TempDir temp;
    const std::filesystem::path base = std::filesystem::canonical(temp.path());
    LibrarySession::Options options{.dataDirectory = base / "data", .musicFolder = base / "Music"};
    // Last, so that it goes first: it uses everything above.
    std::shared_ptr<LibrarySession> session;
};

} // namespace lyrelle::test
