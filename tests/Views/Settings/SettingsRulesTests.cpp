/*
 * Checks the rules behind the audio and equaliser settings as plain functions, with no window or
 * player: a value goes in, and the text, number or option list for the page comes out. Many of the
 * tests walk a table of inputs and expected results. The expected texts are the French ones the
 * user reads, with a decimal comma. The edge rows matter most, since they fix how halves, limits,
 * unknown values and missing devices are treated.
 */
#include "Views/Settings/AudioSettingsRules.hpp"
#include "Views/Settings/EqualiserRules.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace lyrelle {
namespace {

// Stands for a value that cannot be computed: a drag must then end at the lowest gain, and a rate
// must read as a dash.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(EqualiserRulesTest, BandsAreLabelledInWholeHertzThenWholeKilohertz) {
    // The frequency is cut, not rounded, on both scales: 999.9 stays "999" instead of turning into
    // "1 k", and 1999 reads "1 k", not "2 k".
    const std::pair<float, const char*> rows[] = {
        {32, "32"},    {125, "125"},  {999.9F, "999"}, {1000, "1 k"},
        {1999, "1 k"}, {8000, "8 k"}, {16000, "16 k"},
    };
    for (const auto& [hertz, label] : rows) {
        EXPECT_EQ(EqualiserRules::eqBandLabel(hertz), QString::fromUtf8(label)) << hertz;
    }
}

TEST(EqualiserRulesTest, GainsReadAsCWritesThemWithASignAndTiesToEven) {
    // A tie goes to the even neighbour, so 2.5 gives "+2" but 3.5 gives "+4". The sign is that of
    // the value before rounding, hence "-0" for -0.4.
    const std::pair<double, const char*> rows[] = {
        {0, "+0"},   {-3, "-3"},  {12, "+12"},  {-12, "-12"}, {0.5, "+0"},
        {2.5, "+2"}, {3.5, "+4"}, {-0.4, "-0"}, {-2.5, "-2"}, {6.6, "+7"},
    };
    for (const auto& [decibels, text] : rows) {
        EXPECT_EQ(EqualiserRules::gainText(decibels), QString::fromLatin1(text)) << decibels;
    }
}

TEST(EqualiserRulesTest, AssistiveTechnologiesHearWholeDecibelsAndStepByOneWithinTheRange) {
    EXPECT_EQ(EqualiserRules::spokenGain(2.5), QStringLiteral("2 décibels"));
    EXPECT_EQ(EqualiserRules::spokenGain(-2.5), QStringLiteral("-2 décibels"));
    // The minus sign goes when the whole part is zero, whereas `gainText` keeps it for the eye.
    EXPECT_EQ(EqualiserRules::spokenGain(-0.5), QStringLiteral("0 décibels"));
    // A step adds one decibel and keeps the half, 2.5 to 3.5. The limit applies afterwards: 11.5 +
    // 1 = 12.5 ends at 12.
    const std::tuple<double, int, double> rows[] = {
        {11.5, 1, 12}, {12, 1, 12}, {-12, -1, -12}, {2.5, 1, 3.5}, {0, -1, -1},
    };
    for (const auto& [from, steps, to] : rows) {
        EXPECT_EQ(EqualiserRules::adjustedGain(from, steps), to) << from << " " << steps;
    }
}

TEST(EqualiserRulesTest, DraggedValuesSnapToZeroNearItAndToHalvesElsewhere) {
    // Less than 0.6 from zero gives 0; 0.6 itself already goes to the nearest half. Ties move away
    // from zero: 1.25 is 2.5 halves, taken as 3, so 1.5, and -1.25 mirrors it.
    const std::pair<double, double> rows[] = {
        {0.59, 0},  {-0.59, 0},  {0.6, 0.5},    {0.75, 1}, {-0.75, -1},
        {11.8, 12}, {1.25, 1.5}, {-1.25, -1.5}, {3.2, 3},  {-12, -12},
    };
    for (const auto& [raw, snapped] : rows) {
        EXPECT_EQ(EqualiserRules::snapped(raw), snapped) << raw;
    }
}

TEST(EqualiserRulesTest, ADragMapsTheSliderFromTopToBottomAndClampsOutsideIt) {
    struct Row {
        double y;
        double height;
        double value;
    };
    // The top is the highest gain: 24 of 96 is a quarter of the way down, so 12 - 0.25 * 24 = 6.
    // At 47 the result is 0.25, which snaps to 0. A slider of no height must still give a value
    // within the range.
    const Row rows[] = {
        {0, 96, 12}, {48, 96, 0},    {96, 96, -12}, {-30, 96, 12}, {500, 96, -12}, {24, 96, 6},
        {47, 96, 0}, {nan, 96, -12}, {0, 0, -12},   {10, 0, -12},  {-10, 0, 12},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(EqualiserRules::dragValue(row.y, row.height, -12, 12), row.value)
            << row.y << " of " << row.height;
    }
    EXPECT_EQ(EqualiserRules::fraction(0, -12, 12), 0.5);
    // (18 + 12) / 24 = 1.25, so a caller that needs a position inside the slider has to clamp it.
    EXPECT_EQ(EqualiserRules::fraction(18, -12, 12), 1.25) << "not clamped";
}

TEST(EqualiserRulesTest, SlidersAndPresetsRespondOnlyWithTheEqualiserOnOutsideDirectMode) {
    struct Row {
        bool eqEnabled;
        bool directMode;
        bool enabled;
        double opacity;
    };
    // Direct mode wins over the equaliser's own switch, and the dimming follows the same condition
    // as the enabling.
    const Row rows[] = {
        {true, false, true, 1},
        {false, false, false, 0.45},
        {true, true, false, 0.45},
        {false, true, false, 0.45},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(EqualiserRules::controlsEnabled(row.eqEnabled, row.directMode), row.enabled);
        EXPECT_EQ(EqualiserRules::sliderRowOpacity(row.eqEnabled, row.directMode), row.opacity);
    }
}

OutputDevice device(std::string uid, std::string name, std::string transport, bool isDefault) {
    OutputDevice made;
    made.uid = std::move(uid);
    made.name = std::move(name);
    made.transport = std::move(transport);
    made.isDefault = isDefault;
    return made;
}

TEST(AudioSettingsRulesTest, TheSystemOutputComesFirstThenADividerThenEachDevice) {
    using Option = AudioSettingsRules::OutputOption;
    // Two devices claim to be the default: the system entry names the first. The empty transport
    // leaves "DAC" without a dash after it.
    const std::vector<OutputDevice> devices{device("dac", "DAC", "", false),
                                            device("speakers", "Haut-parleurs", "Intégré", true),
                                            device("hdmi", "Écran", "HDMI", true)};
    EXPECT_EQ(
        AudioSettingsRules::outputOptions(devices),
        (std::vector<Option>{{QStringLiteral("Sortie du système (Haut-parleurs)"), {}, false},
                             {{}, {}, true},
                             {QStringLiteral("DAC"), QStringLiteral("dac"), false},
                             {QStringLiteral("Haut-parleurs — Intégré"), QStringLiteral("speakers"), false},
                             {QStringLiteral("Écran — HDMI"), QStringLiteral("hdmi"), false}}));
    const auto withoutDefault = AudioSettingsRules::outputOptions({device("dac", "DAC", "USB", false)});
    EXPECT_EQ(withoutDefault.front().text, QStringLiteral("Sortie du système"));

    const auto options = AudioSettingsRules::outputOptions(devices);
    // Indexes count the divider, so "speakers" is at 3. The divider's uid is empty too, yet an
    // empty choice must find the system entry. A device that is gone gives -1, not the system
    // entry.
    EXPECT_EQ(AudioSettingsRules::chosenOption(options, {}), 0);
    EXPECT_EQ(AudioSettingsRules::chosenOption(options, QStringLiteral("speakers")), 3);
    EXPECT_EQ(AudioSettingsRules::chosenOption(options, QStringLiteral("gone")), -1);
}

TEST(AudioSettingsRulesTest, RatesReadInKilohertzOfWholeHertzAndADashWhenUnknown) {
    // The decimal shows only when needed, and the extra half hertz of 44100.5 does not show. Zero,
    // negative and non-finite rates count as unknown.
    const std::pair<double, const char*> rows[] = {
        {44100, "44,1 kHz"}, {96000, "96 kHz"}, {44100.5, "44,1 kHz"}, {48000, "48 kHz"}, {nan, "—"},
        {infinity, "—"},     {0, "—"},          {-44100, "—"},
    };
    for (const auto& [hertz, text] : rows) {
        EXPECT_EQ(AudioSettingsRules::rateText(hertz), QString::fromUtf8(text)) << hertz;
    }
    EXPECT_EQ(AudioSettingsRules::ratesText({}), QStringLiteral("—"));
    EXPECT_EQ(AudioSettingsRules::ratesText({44100, 48000, 96000}),
              QStringLiteral("44,1 kHz, 48 kHz, 96 kHz"));
}

TEST(AudioSettingsRulesTest, TheCrossfadeReadsNoneAtZeroElseWholeSeconds) {
    EXPECT_EQ(AudioSettingsRules::crossfadeText(0), QStringLiteral("aucun"));
    EXPECT_EQ(AudioSettingsRules::crossfadeText(12), QStringLiteral("12 s"));
    // Cut, not rounded: rounding would give 5.
    EXPECT_EQ(AudioSettingsRules::crossfadeText(4.7), QStringLiteral("4 s"));
}

} // namespace
} // namespace lyrelle
