#pragma once

#include "Platform/OutputDevice.hpp"

#include <QString>
#include <vector>

// The texts and choices of the audio settings page. Pure functions.
namespace lyrelle::AudioSettingsRules {

// One entry of the output picker: the system's output, a divider, or a device.
struct OutputOption {
    QString text;
    // What choosing it stores: empty for the system's output.
    QString uid;
    bool divider = false;

    bool operator==(const OutputOption&) const = default;
};

// "Sortie du système" (with the default device's name in brackets when one is flagged), a divider,
// then each device as "name — transport", or its name alone without a transport, in list order.
std::vector<OutputOption> outputOptions(const std::vector<OutputDevice>& devices);
// The first option that stores `uid`, not the divider; -1 when none does.
int chosenOption(const std::vector<OutputOption>& options, const QString& uid);

// A device rate in whole hertz (fraction dropped) as "44,1 kHz"; "—" when it is not a positive
// finite number (0 is what the output manager reports for a rate it does not know).
QString rateText(double hertz);
// Each rate as rateText writes it, joined with ", "; "—" for none.
QString ratesText(const std::vector<double>& hertz);
// "aucun" for no crossfade, else the whole seconds and " s".
QString crossfadeText(double seconds);

} // namespace lyrelle::AudioSettingsRules
