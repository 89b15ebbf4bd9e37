/*
 * Ties the audio page to the model and the settings in both directions. Device changes rebuild the
 * picker's entries, and setting changes are passed on as the page's own signals, after which QML
 * calls the getters again. The page stores no chosen index: chosenOutput looks up the stored uid
 * in the current entries each time. User choices go out through AppModel, and a loudness analysis
 * through the actions.
 */
#include "Views/Settings/AudioSettingsVM.hpp"

#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/AudioOutputs.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Settings/AudioSettingsRules.hpp"
#include "Views/Settings/OutputChoiceListModel.hpp"

namespace lyrelle {

AudioSettingsVM::AudioSettingsVM(QObject* parent)
    : ViewModel(parent), outputs_(std::make_unique<OutputChoiceListModel>()) {}

// Defined here, where OutputChoiceListModel is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
AudioSettingsVM::~AudioSettingsVM() = default;

void AudioSettingsVM::attach(AppContext& context) {
    AppModel* app = context.app();
    AppSettings* settings = context.settings();
    connect(app, &AppModel::outputDevicesChanged, this, &AudioSettingsVM::followDevices);
    connect(settings, &AppSettings::outputDeviceUIDChanged, this, &AudioSettingsVM::outputChanged);
    // The getter negates this setting, so direct mode switched on turns the processing rows off.
    connect(settings, &AppSettings::directModeChanged, this, &AudioSettingsVM::processingEnabledChanged);
    connect(settings, &AppSettings::crossfadeChanged, this, &AudioSettingsVM::crossfadeTextChanged);
    connect(settings, &AppSettings::normalizeChanged, this, &AudioSettingsVM::followNormalize);
    // The device entries are needed at once. followNormalize is left to its signal, or opening the
    // page with normalisation on would start an analysis.
    followDevices();
}

int AudioSettingsVM::chosenOutput() const {
    return context_ ? AudioSettingsRules::chosenOption(outputs_->options(),
                                                       context_->settings()->outputDeviceUID())
                    : -1;
}

bool AudioSettingsVM::hasCurrentDevice() const {
    return context_ && context_->app()->currentOutputDevice().has_value();
}

QString AudioSettingsVM::currentRate() const {
    // A local copy, so the test and the reading concern the same device. No device gives an empty
    // text, a device with an unknown rate gives "—".
    const auto device = context_ ? context_->app()->currentOutputDevice() : std::nullopt;
    return device ? AudioSettingsRules::rateText(device->sampleRate) : QString();
}

QString AudioSettingsVM::offeredRates() const {
    const auto device = context_ ? context_->app()->currentOutputDevice() : std::nullopt;
    return device ? AudioSettingsRules::ratesText(device->availableSampleRates) : QString();
}

bool AudioSettingsVM::processingEnabled() const {
    return context_ && !context_->settings()->directMode();
}

QString AudioSettingsVM::crossfadeText() const {
    return context_ ? AudioSettingsRules::crossfadeText(context_->settings()->crossfade()) : QString();
}

void AudioSettingsVM::chooseOutput(int option) {
    const auto& options = outputs_->options();
    // The order matters: a negative option must be refused before the cast, which would make it a
    // huge index, and the size checked before the entry is read.
    if (!context_ || option < 0 || std::size_t(option) >= options.size() ||
        options[std::size_t(option)].divider) {
        // The picker goes back to the stored choice.
        emit outputChanged();
        return;
    }
    // Entry 0 carries an empty uid, which selects the system's output.
    context_->app()->selectOutput(options[std::size_t(option)].uid);
}

void AudioSettingsVM::refreshDevices() {
    if (context_) {
        AppModel& app = *context_->app();
        // Asks the platform side for a new list and hands it to the model; the picker's entries
        // change only when the model signals outputDevicesChanged.
        app.setOutputDevices(app.outputs().outputDevices());
    }
}

void AudioSettingsVM::followDevices() {
    // The entries are replaced before the signal, because chosenOutput searches them when QML
    // reads it again. The same signal refreshes the current device's rates.
    outputs_->setOptions(AudioSettingsRules::outputOptions(context_->app()->outputDevices()));
    emit outputChanged();
}

void AudioSettingsVM::followNormalize() {
    // The signal also comes when normalisation is switched off, hence the test of its value;
    // without a session nothing is started.
    if (context_->settings()->normalize() && context_->app()->session()) {
        context_->actions()->analyzeLoudness(analysisLimit);
    }
}

} // namespace lyrelle
