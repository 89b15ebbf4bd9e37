#pragma once

#include "Audio/AudioEngine.hpp"
#include "Base/Executor.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AlbumEditService.hpp"
#include "Model/AppModel.hpp"
#include "Model/AudioOutputs.hpp"
#include "Model/ImportService.hpp"
#include "Model/UserDefaults.hpp"
#include "Server/Connectivity.hpp"
#include "Server/CredentialStore.hpp"
#include "Server/MemoryCredentialStore.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/TempDir.hpp"
#include "Views/Common/AppModelActions.hpp"
#include "Views/Common/NewPlaylistRequest.hpp"

#include <QCoreApplication>
#include <QSettings>
#include <chrono>
#include <fstream>
#include <memory>

namespace lyrelle::bench {

// No device to list or switch, for benchmarks of the application model that never ask for one.
class NoOutputs final : public AudioOutputs {
public:
    std::vector<OutputDevice> outputDevices() const override { return {}; }
    std::uint32_t defaultOutputID() const override { return 0; }
    std::optional<OutputDevice> device(std::string_view) const override { return std::nullopt; }
    double sampleRate(std::uint32_t) const override { return 0; }
    bool setSampleRate(std::uint32_t, double) override { return false; }
    bool setOutputDevice(std::uint32_t) override { return false; }
    void observe(std::function<void()>) override {}
};

// The user defaults of a benchmark's model, in a settings file of a temporary folder.
struct ModelHome {
    const test::TempDir folder;
    QSettings settings{QString::fromStdString((folder / "Lyrelle.conf").string()), QSettings::IniFormat};
    UserDefaults defaults{settings};
};

// A model's parts with a silent engine at 44.1 kHz, no outputs and the real timings.
inline AppModel::Parts modelParts(std::unique_ptr<CredentialStore> credentials,
                                  std::unique_ptr<Executor> work) {
    return AppModel::Parts{
        .connectivity = std::make_unique<Connectivity>(),
        .engine = std::make_unique<AudioEngine>(AudioEngine::AudioFormat{44100}),
        .outputs = std::make_unique<NoOutputs>(),
        .credentials = std::move(credentials),
        .work = std::move(work),
        .timings = Timings{},
    };
}

// Runs the main thread's events for `span`.
inline void runEvents(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// A model over `home`'s settings with the account "u1" signed in and its session open, offline so
// that nothing but the benchmark writes to its store. `steps` runs the model's work; the session is
// torn down at the end.
struct OfflineSession {
    ManualExecutor* steps = nullptr;
    std::unique_ptr<AppModel> model;

    ~OfflineSession() {
        model->teardownSession();
        steps->runPending();
    }
};

inline OfflineSession openOfflineSession(ModelHome& home) {
    const std::string server = "http://127.0.0.1:9/";
    home.defaults.setString(QStringLiteral("serverURL"), QString::fromStdString(server));
    home.defaults.setString(QStringLiteral("LyrelleDataDir"),
                            QString::fromStdString(home.folder.path().string()));
    home.defaults.setString(QStringLiteral("LyrelleLibraryRoot"),
                            QString::fromStdString((home.folder / "Music").string()));
    home.defaults.setFlag(QStringLiteral("forcedOffline"), true);
    auto work = std::make_unique<ManualExecutor>();
    ManualExecutor* steps = work.get();
    auto model = std::make_unique<AppModel>(
        home.defaults,
        modelParts(std::make_unique<MemoryCredentialStore>(
                       Credential{server, "tok", "csrf",
                                  Account{"u1", "a@example.org", "Ann", "listener", false}, std::nullopt}),
                   std::move(work)));
    model->start();
    while (model->phase() != AppModel::Phase::ready) {
        steps->runPending();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return OfflineSession{steps, std::move(model)};
}

// A session open offline (see OfflineSession) over a synthetic catalogue of `size`, every track of it
// downloaded with an empty file each, so that the pages' filter (on while offline) lists the whole
// collection.
struct DownloadedCatalogue {
    explicit DownloadedCatalogue(test::SyntheticCatalogueSize size) {
        test::buildSyntheticCatalogue(store, size);
        // The files first: the downloads' reconciliation queues again a download whose file is missing.
        for (const std::string& id : store.allTrackIDs()) {
            std::ofstream(model.session()->storage().fileURL(id + ".flac"));
        }
        store.transaction([](SQLiteConnection& db) {
            db.exec("INSERT OR REPLACE INTO downloads (track_id, state, rel_path, queued_at) "
                    "SELECT id, 'done', id || '.flac', 0 FROM tracks");
        });
    }

    ModelHome home;
    const OfflineSession opened = openOfflineSession(home);
    AppModel& model = *opened.model;
    LibraryStore& store = model.session()->store();
};

// The headless platform the views' benchmarks draw on: offscreen, software renderer, Fusion style.
// Set before the application is made.
inline void drawHeadless() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
}

// What the views' benchmarks build an engine's context from: a model that is never started, with
// no account, and the views' operations over it. Made after the application.
struct ViewsModel {
    ModelHome home;
    AppModel model{home.defaults,
                   modelParts(std::make_unique<MemoryCredentialStore>(), std::make_unique<ManualExecutor>())};
    AppModelActions actions{model};
    NewPlaylistRequest request;
    ImportService imports{model};
    AlbumEditService albumEdits{model};
};

} // namespace lyrelle::bench
