#pragma once

#include "Audio/AudioEngine.hpp"
#include "Model/AppModel.hpp"
#include "Model/AudioOutputs.hpp"
#include "Model/UserDefaults.hpp"
#include "Server/Connectivity.hpp"
#include "Server/CredentialStore.hpp"
#include "Support/TempDir.hpp"

#include <QSettings>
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

} // namespace lyrelle::bench
