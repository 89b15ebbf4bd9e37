#pragma once

#include "Model/ModelFixture.hpp"
#include "ServerDouble/AuthRoutes.hpp"
#include "ServerDouble/SyncRoutes.hpp"

#include <chrono>

namespace lyrelle::test {

// A model whose stored credential opens the account "u1" of the server double, with its data and
// library folders in the test's folder, over a catalogue of 3 albums and 7 tracks.
class SessionFixture : public ModelFixture {
protected:
    using Phase = AppModel::Phase;

    SessionFixture() {
        timings.syncDebounce = std::chrono::milliseconds(150);
        timings.storeChangePause = std::chrono::milliseconds(60);
        // Toasts stay until the test has read them.
        timings.toast = timings.errorToast = std::chrono::hours(1);
        auth.addSession("sess-1", "csrf-1");
        routes.addCatalogue(2, 3, 7);
        defaults.setString(QStringLiteral("LyrelleDataDir"), QString::fromStdString(folder.path().string()));
        defaults.setString(QStringLiteral("LyrelleLibraryRoot"),
                           QString::fromStdString((folder / "Music").string()));
    }
    ~SessionFixture() override {
        model.reset();
        routes.release();
    }

    Credential credential() const {
        return Credential{.serverURL = server.baseURL(),
                          .sessionToken = "sess-1",
                          .csrfToken = "csrf-1",
                          .account = Account{.id = "u1", .role = "listener"},
                          .expiresAt = std::nullopt};
    }

    // Builds the model and opens the stored account's session, up to `ready`.
    void openSession() {
        build(std::make_unique<MemoryCredentialStore>(credential()));
        start();
        waitUntil([&] { return model->phase() == Phase::ready; }, "the session opens");
    }

    // Opens the session and lets its first sync end.
    void openSynced() {
        openSession();
        waitUntil([&] { return model->lastSync().has_value() && !model->syncing(); }, "the first sync ends");
    }

    std::size_t syncRequests() const { return server.requestsTo(std::string(SyncRoutes::syncPath)).size(); }

    AuthRoutes auth{server};
    SyncRoutes routes{server};
};

} // namespace lyrelle::test
