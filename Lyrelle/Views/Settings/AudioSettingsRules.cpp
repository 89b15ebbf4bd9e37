/*
 * Builds the output picker's entries and the texts for device rates and crossfade. outputOptions
 * puts the system's output at entry 0, the divider at entry 1 and the devices from entry 2 on;
 * chosenOption finds a stored uid in that same list.
 */
#include "Views/Settings/AudioSettingsRules.hpp"

#include "Library/Format.hpp"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace lyrelle::AudioSettingsRules {

namespace {

const QString noValue = QStringLiteral("—");

// The whole part, without the process locale; "-0" reads "0".
QString wholeNumber(double value) {
    // Truncating -0.5 gives negative zero; adding 0.0 makes it positive.
    return QString::number(std::trunc(value) + 0.0, 'f', 0);
}

} // namespace

std::vector<OutputOption> outputOptions(const std::vector<OutputDevice>& devices) {
    QString system = QStringLiteral("Sortie du système");
    // Stops at the first device flagged as default; without one the name stays bare.
    const auto defaultDevice = std::ranges::find_if(devices, &OutputDevice::isDefault);
    if (defaultDevice != devices.end()) {
        system += QStringLiteral(" (") + QString::fromStdString(defaultDevice->name) + QStringLiteral(")");
    }
    // The divider's uid is as empty as the system's, which is why chosenOption tests the divider
    // flag as well.
    std::vector<OutputOption> options{{system, {}, false}, {{}, {}, true}};
    for (const OutputDevice& device : devices) {
        QString text = QString::fromStdString(device.name);
        if (!device.transport.empty()) {
            text += QStringLiteral(" — ") + QString::fromStdString(device.transport);
        }
        options.push_back({text, QString::fromStdString(device.uid), false});
    }
    return options;
}

int chosenOption(const std::vector<OutputOption>& options, const QString& uid) {
    const auto found =
        std::ranges::find_if(options, [&uid](const OutputOption& o) { return !o.divider && o.uid == uid; });
    return found == options.end() ? -1 : int(found - options.begin());
}

QString rateText(double hertz) {
    // Above 2^53 Hz no rate is real; the bound keeps the conversion defined.
    if (!(hertz >= 1) || hertz > 9e15) {
        // The negated test also sends NaN here, since it fails every ordered comparison. 0.5 is
        // refused too, as it would truncate to 0.
        return noValue;
    }
    return QString::fromStdString(Format::sampleRate(static_cast<std::int64_t>(std::trunc(hertz))));
}

QString ratesText(const std::vector<double>& hertz) {
    if (hertz.empty()) {
        return noValue;
    }
    QStringList texts;
    // An unknown rate keeps its place: 44100 and 0 read "44,1 kHz, —".
    for (const double rate : hertz) {
        texts.append(rateText(rate));
    }
    return texts.join(QStringLiteral(", "));
}

QString crossfadeText(double seconds) {
    if (seconds == 0) {
        return QStringLiteral("aucun");
    }
    // The fraction is dropped, not rounded: 2.9 reads "2 s".
    return wholeNumber(seconds) + QStringLiteral(" s");
}

} // namespace lyrelle::AudioSettingsRules
