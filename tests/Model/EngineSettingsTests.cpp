/*
 * Follows the sound settings from storage or a setter, through the model's player, to a fake
 * engine that keeps each configuration applied to it. Counting those entries shows that a change
 * arrives once, and that a repeated value or a setting of no concern to the engine adds none.
 */
#include "Model/ModelFixture.hpp"

#include <functional>

namespace lyrelle {
namespace {

// The settings reach the model's player, and through it the engine, with no view alive.
using EngineSettingsTest = test::ModelFixture;

TEST_F(EngineSettingsTest, TheStoredSettingsReachTheEngineOnceWhenTheModelIsBuilt) {
    // The values are stored before build(), since the model reads them while it is being built.
    defaults.setNumber(QStringLiteral("volume"), 0.5);
    defaults.setFlag(QStringLiteral("eqEnabled"), true);
    defaults.setString(QStringLiteral("eqGains"), QStringLiteral("[1.5,0,0,0,0,0,0,0,0,-2]"));
    defaults.setNumber(QStringLiteral("preamp"), -3);
    defaults.setNumber(QStringLiteral("crossfade"), 4);
    defaults.setFlag(QStringLiteral("directMode"), true);
    build();

    EngineSettings expected;
    // The engine gets a different scale from the stored one: a volume of 0.5 arrives as 0.25.
    expected.volume = 0.25F;
    expected.eqEnabled = true;
    expected.eqGains = {1.5F, 0, 0, 0, 0, 0, 0, 0, 0, -2.0F};
    expected.preampDB = -3.0F;
    expected.crossfade = 4.0;
    expected.directMode = true;
    // The six stored values arrive as one complete configuration, not as one call for each.
    ASSERT_EQ(engine->applied.size(), 1U);
    EXPECT_EQ(engine->applied.back(), expected);
    EXPECT_EQ(model->playback().settings(), expected);
}

TEST_F(EngineSettingsTest, EachEngineSettingReachesTheEngineOncePerChangeWhoeverChangedIt) {
    build();
    AppSettings& settings = model->settings();
    struct Row {
        const char* name;
        std::function<void()> change;
        std::function<bool(const EngineSettings&)> holds;
    };
    // The rows share one model and their changes add up, so their order matters: the equaliser can
    // be switched off at the end because an earlier row switched it on. A row that set the value
    // already in force would reach the engine zero times and fail.
    const Row rows[] = {
        {"volume", [&] { settings.setVolume(0.5); },
         [](const EngineSettings& s) { return s.volume == 0.25F; }},
        {"equaliser on", [&] { settings.setEqEnabled(true); },
         [](const EngineSettings& s) { return s.eqEnabled; }},
        {"gains",
         [&] {
             settings.setEqGains({0, 0, 6, 0, 0, 0, 0, 0, 0, 0});
         },
         [](const EngineSettings& s) { return s.eqGains[2] == 6.0F; }},
        {"preamp", [&] { settings.setPreamp(-6); },
         [](const EngineSettings& s) { return s.preampDB == -6.0F; }},
        {"crossfade", [&] { settings.setCrossfade(5); },
         [](const EngineSettings& s) { return s.crossfade == 5.0; }},
        {"direct mode", [&] { settings.setDirectMode(true); },
         [](const EngineSettings& s) { return s.directMode; }},
        {"equaliser off", [&] { settings.setEqEnabled(false); },
         [](const EngineSettings& s) { return !s.eqEnabled; }},
    };
    for (const Row& row : rows) {
        const std::size_t before = engine->applied.size();
        row.change();
        // An assertion, because the next check reads the last entry and would otherwise judge an
        // older configuration.
        ASSERT_EQ(engine->applied.size(), before + 1) << row.name;
        EXPECT_TRUE(row.holds(engine->applied.back())) << row.name;
        // Compares the whole configuration, so a change that lost the setting of an earlier row
        // would show here.
        EXPECT_EQ(model->playback().settings(), settings.audioConfig()) << row.name;

        // The same value again changes nothing, so nothing more reaches the engine.
        row.change();
        EXPECT_EQ(engine->applied.size(), before + 1) << row.name << " again";
    }

    const std::size_t before = engine->applied.size();
    settings.setNormalize(true);
    settings.setMatchSampleRate(true);
    EXPECT_EQ(engine->applied.size(), before) << "not an engine setting";
}

} // namespace
} // namespace lyrelle
