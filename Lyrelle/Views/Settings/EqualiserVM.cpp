/*
 * Shows the settings' gains as numbered columns and writes changes back to them. Writes never
 * touch shown_: they go to the settings, whose change signals run followGains, which compares the
 * stored gains with shown_ and announces the columns that differ. gain answers from shown_, so it
 * agrees with the last announcement even if the settings have already moved on.
 */
#include "Views/Settings/EqualiserVM.hpp"

#include "Audio/EngineSettings.hpp"
#include "Model/AppSettings.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Settings/EqualiserRules.hpp"

#include <cmath>

namespace lyrelle {

void EqualiserVM::attach(AppContext& context) {
    // Filled before the signals below are connected, so that followGains compares with real gains
    // and not with zeros.
    for (int column = 0; column < columns; ++column) {
        shown_[std::size_t(column)] = storedGain(column);
    }
    AppSettings* settings = context.settings();
    connect(settings, &AppSettings::eqGainsChanged, this, &EqualiserVM::followGains);
    connect(settings, &AppSettings::preampChanged, this, &EqualiserVM::followGains);
    connect(settings, &AppSettings::eqEnabledChanged, this, &EqualiserVM::enablementChanged);
    connect(settings, &AppSettings::directModeChanged, this, &EqualiserVM::enablementChanged);
    // Every column is announced, since an item bound before this point has read 0 for its gain.
    for (int column = 0; column < columns; ++column) {
        emit gainChanged(column);
    }
}

QString EqualiserVM::label(int column) {
    if (column < 0 || column >= columns) {
        return {};
    }
    // Column 0 is the preamp, so the bands are shifted by one: column 1 takes the first frequency.
    return column == 0 ? QStringLiteral("Préampli")
                       : EqualiserRules::eqBandLabel(EngineSettings::eqFrequencies[std::size_t(column - 1)]);
}

double EqualiserVM::gain(int column) const {
    return column >= 0 && column < columns ? shown_[std::size_t(column)] : 0;
}

bool EqualiserVM::switchEnabled() const {
    return context_ && !context_->settings()->directMode();
}

bool EqualiserVM::controlsEnabled() const {
    return context_ && EqualiserRules::controlsEnabled(context_->settings()->eqEnabled(),
                                                       context_->settings()->directMode());
}

double EqualiserVM::sliderRowOpacity() const {
    return context_ ? EqualiserRules::sliderRowOpacity(context_->settings()->eqEnabled(),
                                                       context_->settings()->directMode())
                    : EqualiserRules::dimmedOpacity;
}

QStringList EqualiserVM::presets() const {
    QStringList names;
    for (const AppSettings::EqPreset& preset : AppSettings::eqPresets()) {
        names.append(preset.name);
    }
    return names;
}

double EqualiserVM::storedGain(int column) const {
    if (!context_) {
        return 0;
    }
    const AppSettings& settings = *context_->settings();
    // QList::value gives 0 for a band beyond the end of the list.
    return column == 0 ? settings.preamp() : settings.eqGains().value(column - 1);
}

void EqualiserVM::setGain(int column, double decibels) {
    if (!context_ || column < 0 || column >= columns) {
        return;
    }
    AppSettings& settings = *context_->settings();
    if (column == 0) {
        settings.setPreamp(decibels);
        return;
    }
    // The setter takes the whole list, so one band is changed in a copy and the others go back as
    // they were. Column 3 replaces entry 2.
    QList<double> gains = settings.eqGains();
    gains[column - 1] = decibels;
    settings.setEqGains(gains);
}

void EqualiserVM::adjust(int column, int steps) {
    if (column >= 0 && column < columns) {
        // Starts from the stored gain, not the shown one, and setGain then sends column 0 to the
        // preamp.
        setGain(column, EqualiserRules::adjustedGain(storedGain(column), steps));
    }
}

void EqualiserVM::applyPreset(int index) {
    const auto& presets = AppSettings::eqPresets();
    if (!context_ || index < 0 || std::size_t(index) >= presets.size()) {
        return;
    }
    const AppSettings::EqPreset& preset = presets[std::size_t(index)];
    AppSettings& settings = *context_->settings();
    settings.setEqGains(QList<double>(preset.gains.begin(), preset.gains.end()));
    settings.setPreamp(preset.preamp);
}

// Serves both the gains' signal and the preamp's, so it compares every column instead of being
// told which one changed.
void EqualiserVM::followGains() {
    for (int column = 0; column < columns; ++column) {
        const double now = storedGain(column);
        double& shown = shown_[std::size_t(column)];
        // A NaN read twice is no change.
        if (now != shown && !(std::isnan(now) && std::isnan(shown))) {
            // Stored before the signal, because a listener calls gain, which reads this array.
            shown = now;
            emit gainChanged(column);
        }
    }
}

} // namespace lyrelle
