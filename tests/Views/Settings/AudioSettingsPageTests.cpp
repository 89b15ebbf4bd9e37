/*
 * Drives the audio page of the settings window with mouse, keyboard and accessibility calls, and
 * compares what the items show, what AppSettings holds and what was pushed to the engine. Most
 * checks on the engine take applied() before an action and compare the count after it, then read
 * the latest push from pushed().back(); settings made in preparation therefore come before that
 * count. Output devices are altered before open(), since showing the page is what reads them. The
 * session fixture serves the one test where normalisation has a library to analyse.
 */
#include "Audio/PlaybackController.hpp"
#include "Model/AppSettings.hpp"
#include "Views/Settings/EqualiserVM.hpp"
#include "Views/Settings/SettingsWindowFixture.hpp"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QQmlProperty>
#include <QSignalSpy>

namespace lyrelle {
namespace {

using AudioSettingsTest = test::SettingsWindowOver<test::ViewFixture>;
using AudioSettingsSessionTest = test::SettingsWindowOver<test::SessionViewFixture>;

// The tabs are checked by position as well as by name, and the fixed size is checked after
// switching because pages of different lengths could otherwise resize the window.
TEST_F(AudioSettingsTest, TheWindowOpensOnAudioAndKeepsItsSizeOnEveryTab) {
    QQuickWindow& window = open();
    EXPECT_EQ(window.title(), QStringLiteral("Réglages"));
    auto* tabs = item(QStringLiteral("settingsTabs"));
    EXPECT_EQ(tabs->property("currentIndex").toInt(), 0);
    // Starts below zero so that a first tab placed at x = 0 still counts as lying to the right.
    double left = -1;
    for (const QString title : {"Audio", "Téléchargements", "Stockage", "Raccourcis", "Compte"}) {
        QQuickItem* tab = item(QStringLiteral("tab") + title);
        EXPECT_EQ(tab->property("text").toString(), title);
        EXPECT_GT(tab->x(), left) << title.toStdString() << " comes after the tab before it";
        left = tab->x();
    }
    EXPECT_TRUE(item(QStringLiteral("audioSettings"))->isVisible());

    for (const char* name : {"tabCompte", "tabStockage"}) {
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre(*item(QString::fromUtf8(name))));
        settle();
        EXPECT_FALSE(item(QStringLiteral("audioSettings"))->isVisible()) << name;
        EXPECT_EQ(window.size(), QSize(640, 520)) << name;
    }
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window.minimumSize(), QSize(640, 520));
    EXPECT_EQ(window.maximumSize(), QSize(640, 520));
}

TEST_F(AudioSettingsTest, ShowingThePageReadsTheDevicesAndPushesNothing) {
    const std::size_t before = applied();
    // The fixture already holds two devices: the first is given a name, a transport and rates
    // here, and a third is appended. With the system output at row 0 and the divider at row 1, the
    // picker has five rows.
    outputs->devices.push_back(device(33, "hdmi", 44100, false));
    outputs->devices[0].name = "Haut-parleurs";
    outputs->devices[0].transport = "Intégré";
    outputs->devices[0].availableSampleRates = {44100, 48000};
    open();
    EXPECT_EQ(applied(), before);

    auto* picker = item(QStringLiteral("outputPicker"));
    // The picker's own model is read, so the texts are those the list offers. The pointer is used
    // again after the window is reopened, which relies on the picker keeping the same model
    // object.
    auto* options = picker->property("model").value<QAbstractItemModel*>();
    QStringList texts;
    for (int row = 0; row < options->rowCount(); ++row) {
        texts.append(options->data(options->index(row, 0)).toString());
    }
    EXPECT_EQ(texts,
              (QStringList{"Sortie du système (Haut-parleurs)", "", "Haut-parleurs — Intégré", "", ""}));
    EXPECT_EQ(picker->property("currentIndex").toInt(), 0) << "the system output";
    EXPECT_EQ(text(QStringLiteral("currentRateValue")), QStringLiteral("48 kHz"));
    // Rates are written in kilohertz with a decimal comma, so 44100 gives "44,1 kHz" and 48000
    // gives "48 kHz".
    EXPECT_EQ(text(QStringLiteral("offeredRatesValue")), QStringLiteral("44,1 kHz, 48 kHz"));

    // Another showing lists the devices again.
    settingsWindow->close();
    // The devices go while the window is closed, and settling gives a pending update its chance to
    // run. The five old rows must remain until the next showing, which leaves two: the system
    // output and the divider.
    outputs->devices.clear();
    settle();
    EXPECT_EQ(options->rowCount(), 5) << "not read while hidden";
    open();
    EXPECT_EQ(options->rowCount(), 2);
    EXPECT_FALSE(item(QStringLiteral("currentRate"))->isVisible()) << "no current device";
    EXPECT_FALSE(item(QStringLiteral("offeredRates"))->isVisible());
    EXPECT_EQ(applied(), before);
}

// A name longer than the picker is cut at its end, never mid-word without a mark; the whole name
// stays in the tooltip and in what screen readers read.
TEST_F(AudioSettingsTest, ALongDeviceNameIsElidedAndWholeInTheTooltipAndForScreenReaders) {
    outputs->devices[0].name = "Audio interne Stéréo analogique du boîtier de la carte mère";
    open();
    auto* picker = item(QStringLiteral("outputPicker"));
    const QString whole =
        QStringLiteral("Sortie du système (Audio interne Stéréo analogique du boîtier de la carte mère)");
    // The picker's text stays whole; only its drawing is shortened, which the content item reports
    // below through `truncated`.
    ASSERT_EQ(picker->property("displayText").toString(), whole);
    auto* shown = picker->property("contentItem").value<QQuickItem*>();
    EXPECT_TRUE(shown->property("truncated").toBool()) << "elided to fit";
    EXPECT_LE(shown->property("contentWidth").toReal(), shown->width());
    QObject* accessible = test::accessibleOf(picker);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->property("name").toString().contains(whole));

    // The tooltip shows on hover, so the pointer has to rest on the picker before its visibility
    // is read.
    QTest::mouseMove(settingsWindow, centre(*picker));
    settle();
    // ToolTip is an attached property, so its name resolves only with the QML context of the
    // picker, where the type is imported.
    EXPECT_EQ(QQmlProperty::read(picker, "ToolTip.text", qmlContext(picker)).toString().toStdString(),
              whole.toStdString());
    EXPECT_TRUE(QQmlProperty::read(picker, "ToolTip.visible", qmlContext(picker)).toBool());
}

TEST_F(AudioSettingsTest, ChoosingADeviceSelectsItThroughTheModel) {
    open();
    auto* picker = item(QStringLiteral("outputPicker"));
    // Emits the picker's signal directly instead of clicking in its popup. Row 3 is the second
    // device, after the system output, the divider and the first device; its UID is stored and its
    // id, 32, is what the output is switched to.
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 3));
    settle();
    EXPECT_EQ(app.settings().outputDeviceUID(), QStringLiteral("usb-dac"));
    ASSERT_FALSE(outputs->switches.empty());
    EXPECT_EQ(outputs->switches.back(), 32U);
    EXPECT_EQ(picker->property("currentIndex").toInt(), 3);
    EXPECT_EQ(text(QStringLiteral("currentRateValue")), QStringLiteral("44,1 kHz"));
    EXPECT_EQ(text(QStringLiteral("offeredRatesValue")), QStringLiteral("—"));

    const std::size_t switches = outputs->switches.size();
    // The divider occupies an index like the other rows, so activating it has to be ignored: no
    // further switch, and the picker still points at row 3.
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 1));
    settle();
    EXPECT_EQ(outputs->switches.size(), switches) << "the divider chooses nothing";
    EXPECT_EQ(picker->property("currentIndex").toInt(), 3);
}

// Column 0 is the preamp and column n is band n, stored at eqGains[n - 1]; column 3 is therefore
// index 2 throughout.
TEST_F(AudioSettingsTest, ADraggedBandWritesItsGainOncePerStepAndADoubleClickResetsIt) {
    app.settings().setEqEnabled(true);
    open();
    const std::size_t before = applied();
    QQuickItem* band = reveal(column(3)); // the 125 Hz band
    const QRectF slider = band->property("sliderRect").toRectF();
    // Here y counts pixels down from the slider's top. The expected gains fit four pixels per
    // decibel with +12 at the top: y = 24 gives 6 and y = 8 gives 10. The mapping to the scene is
    // done on each call, so it follows the column if the page scrolls.
    const auto at = [&](double y) {
        return band->mapToScene({slider.center().x(), slider.top() + y}).toPoint();
    };

    QTest::mousePress(settingsWindow, Qt::LeftButton, {}, at(24));
    settle();
    ASSERT_EQ(applied(), before + 1);
    EXPECT_EQ(pushed().back().eqGains[2], 6.0F);
    // A purely sideways move keeps the height and so the gain; an equal value must not be pushed
    // again.
    QTest::mouseMove(settingsWindow, at(24) + QPoint(3, 0));
    settle();
    EXPECT_EQ(applied(), before + 1) << "the same snapped gain";
    // On up the slider, step by step: the scrolling page must not take the drag over.
    for (const double y : {20.0, 16.0, 12.0, 8.0}) {
        QTest::mouseMove(settingsWindow, at(y));
        settle();
    }
    QTest::mouseRelease(settingsWindow, Qt::LeftButton, {}, at(8));
    settle();
    // One push for the press at 6 dB plus one for each of the four moves. The release happens at
    // the last height and adds none.
    EXPECT_EQ(applied(), before + 5) << "7, 8, 9 and 10 dB";
    EXPECT_EQ(app.settings().eqGains()[2], 10.0);
    EXPECT_EQ(pushed().back().eqGains, std::vector<float>({0, 0, 10, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(gainText(3), QStringLiteral("+10"));
    EXPECT_EQ(column(3)->property("label").toString(), QStringLiteral("125"));

    // On the same scale y = 70 would mean -5.5 dB, so a result of 0 shows that the double click
    // resets the band and does not leave it where the pointer is.
    QTest::mouseDClick(settingsWindow, Qt::LeftButton, {}, at(70));
    settle();
    EXPECT_EQ(app.settings().eqGains()[2], 0.0);
    EXPECT_EQ(pushed().back().eqGains[2], 0.0F);

    // The preamp column writes the preamp.
    QQuickItem* preamp = column(0);
    const QRectF preampSlider = preamp->property("sliderRect").toRectF();
    // One pixel below the top would be 11.75 dB; it snaps to 12, the upper limit.
    QTest::mouseClick(settingsWindow, Qt::LeftButton, {},
                      preamp->mapToScene({preampSlider.center().x(), preampSlider.top() + 1}).toPoint());
    settle();
    EXPECT_EQ(app.settings().preamp(), 12.0);
    EXPECT_EQ(pushed().back().preampDB, 12.0F);
}

TEST_F(AudioSettingsTest, TheKeyboardAndAssistiveTechnologiesStepAColumnByOneDecibel) {
    app.settings().setEqEnabled(true);
    // Half decibels are chosen on purpose: they show that a key adds to the stored gain without
    // rounding it, and 11.5 leaves less than a full step before the limit.
    app.settings().setEqGains({0, 0, 0, 0, 0, 2.5, 0, 0, 0, 11.5});
    open();
    // What assistive technologies read of a column.
    const auto spoken = [&](int at, QAccessible::Text text) {
        // The query can return null, in which case an empty string makes the comparison fail
        // without a crash.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(column(at));
        return read ? read->text(text) : QString();
    };
    QQuickItem* kilohertz = column(6);
    EXPECT_EQ(spoken(6, QAccessible::Name), QStringLiteral("Bande 1 k"));
    // The spoken gain drops the fraction: 2.5 is read as 2, and 3.5 further down as 3.
    EXPECT_EQ(spoken(6, QAccessible::Description), QStringLiteral("2 décibels"));
    EXPECT_EQ(spoken(0, QAccessible::Name), QStringLiteral("Bande Préampli"));

    // Key events go to the item with active focus, so the column needs it before the arrows are
    // sent.
    reveal(kilohertz)->forceActiveFocus();
    QTest::keyClick(settingsWindow, Qt::Key_Up);
    settle();
    EXPECT_EQ(app.settings().eqGains()[5], 3.5) << "not snapped";
    EXPECT_EQ(spoken(6, QAccessible::Description), QStringLiteral("3 décibels"));
    QTest::keyClick(settingsWindow, Qt::Key_Down);
    QTest::keyClick(settingsWindow, Qt::Key_Down);
    // Two steps down from 3.5.
    EXPECT_EQ(app.settings().eqGains()[5], 1.5);

    EqualiserVM& equaliser = *column(10)->property("equaliser").value<EqualiserVM*>();
    // The view model is called directly with the column number. 11.5 + 1 is cut to 12; the second
    // call starts at the limit, so it changes no value and causes no push.
    equaliser.adjust(10, 1);
    EXPECT_EQ(app.settings().eqGains()[9], 12.0);
    const std::size_t before = applied();
    equaliser.adjust(10, 1);
    EXPECT_EQ(app.settings().eqGains()[9], 12.0);
    EXPECT_EQ(applied(), before) << "nothing changed";
}

// The equaliser is switched on first because the presets are disabled without it.
TEST_F(AudioSettingsTest, PresetsSetTheGainsThenThePreampAndAnEqualPresetChangesNothing) {
    app.settings().setEqEnabled(true);
    open();
    const std::size_t before = applied();
    click(QStringLiteral("presetVoix"));
    EXPECT_EQ(app.settings().eqGains(), (QList<double>{-2, -1, 0, 2, 4, 4, 3, 1, 0, -1}));
    EXPECT_EQ(app.settings().preamp(), -3.0);
    // The gains and the preamp are separate settings and each change is pushed by itself, so one
    // preset costs two pushes.
    EXPECT_EQ(applied(), before + 2) << "the gains, then the preamp";
    EXPECT_EQ(pushed().back().preampDB, -3.0F);
    EXPECT_EQ(gainText(1), QStringLiteral("-2"));
    EXPECT_EQ(gainText(0), QStringLiteral("-3"));

    // The same preset again: nothing is announced, but both keys are written anew.
    QSignalSpy gainsChanged(&app.settings(), &AppSettings::eqGainsChanged);
    // Removing the stored keys makes a new write visible. The values in memory still equal the
    // preset, so no signal or push follows, yet both keys must be back in the user defaults.
    settings.remove(QStringLiteral("eqGains"));
    settings.remove(QStringLiteral("preamp"));
    click(QStringLiteral("presetVoix"));
    EXPECT_EQ(gainsChanged.count(), 0);
    EXPECT_EQ(applied(), before + 2);
    EXPECT_TRUE(defaults.string(QStringLiteral("eqGains")).has_value());
    EXPECT_EQ(defaults.number(QStringLiteral("preamp")), -3.0);

    click(QStringLiteral("presetPlat"));
    EXPECT_EQ(app.settings().eqGains(), QList<double>(10, 0.0));
    EXPECT_EQ(app.settings().preamp(), 0.0);
    // Zero carries a plus sign, like the positive gains.
    EXPECT_EQ(gainText(0), QStringLiteral("+0"));
}

TEST_F(AudioSettingsTest, DirectModeDisablesWhatItBypassesKeepingTheirValues) {
    app.settings().setEqEnabled(true);
    app.settings().setNormalize(true);
    app.settings().setCrossfade(4);
    open();
    const std::size_t before = applied();
    // Gathers the enabled state of the five bypassed controls, so that one comparison covers them
    // before, during and after direct mode.
    const auto state = [&] {
        return std::vector<bool>{enabled(QStringLiteral("normalizeSwitch")),
                                 enabled(QStringLiteral("crossfadeRow")),
                                 enabled(QStringLiteral("eqEnabledSwitch")),
                                 enabled(QStringLiteral("eqSliders")), enabled(QStringLiteral("eqPresets"))};
    };
    EXPECT_EQ(state(), std::vector<bool>(5, true));
    EXPECT_EQ(item(QStringLiteral("eqSliders"))->opacity(), 1.0);
    EXPECT_EQ(text(QStringLiteral("crossfadeText")), QStringLiteral("4 s"));

    click(QStringLiteral("directModeSwitch"));
    EXPECT_TRUE(app.settings().directMode());
    EXPECT_EQ(state(), std::vector<bool>(5, false));
    EXPECT_EQ(item(QStringLiteral("eqSliders"))->opacity(), 0.45);
    EXPECT_TRUE(item(QStringLiteral("normalizeSwitch"))->property("checked").toBool()) << "kept";
    EXPECT_EQ(item(QStringLiteral("crossfade"))->property("value").toDouble(), 4.0) << "kept";
    // Only the direct mode flag changes, hence a single push. The bypassed settings are not reset,
    // which is why switching back needs just one more.
    ASSERT_EQ(applied(), before + 1);
    EXPECT_TRUE(pushed().back().directMode);

    click(QStringLiteral("directModeSwitch"));
    EXPECT_EQ(state(), std::vector<bool>(5, true));
    EXPECT_EQ(applied(), before + 2);
    EXPECT_FALSE(pushed().back().directMode);

    // With the equaliser off, its own switch stays enabled, since it is the way to turn the
    // equaliser on again.
    app.settings().setEqEnabled(false);
    settle();
    EXPECT_FALSE(enabled(QStringLiteral("eqSliders")));
    EXPECT_FALSE(enabled(QStringLiteral("eqPresets")));
    EXPECT_TRUE(enabled(QStringLiteral("eqEnabledSwitch")));
    EXPECT_EQ(item(QStringLiteral("eqSliders"))->opacity(), 0.45);
    EXPECT_EQ(item(QStringLiteral("eqPresets"))->opacity(), 1.0) << "the presets are not dimmed";
}

// Zero seconds reads "aucun" instead of "0 s".
TEST_F(AudioSettingsTest, TheCrossfadeTakesWholeSecondsAndReachesTheEngineAtOnce) {
    open();
    EXPECT_EQ(text(QStringLiteral("crossfadeText")), QStringLiteral("aucun"));
    const std::size_t before = applied();
    QQuickItem* slider = reveal(item(QStringLiteral("crossfade")));
    slider->forceActiveFocus();
    QTest::keyClick(settingsWindow, Qt::Key_Right);
    QTest::keyClick(settingsWindow, Qt::Key_Right);
    settle();
    EXPECT_EQ(app.settings().crossfade(), 2.0);
    EXPECT_EQ(text(QStringLiteral("crossfadeText")), QStringLiteral("2 s"));
    // Each arrow key moves by one second and is pushed by itself: 0 to 1, then 1 to 2.
    EXPECT_EQ(applied(), before + 2);
    EXPECT_EQ(pushed().back().crossfade, 2.0);

    // Two pixels short of the right end still snaps to the maximum of 12 whole seconds.
    QTest::mouseClick(settingsWindow, Qt::LeftButton, {},
                      slider->mapToScene({slider->width() - 2, slider->height() / 2}).toPoint());
    settle();
    EXPECT_EQ(app.settings().crossfade(), 12.0);
    EXPECT_EQ(text(QStringLiteral("crossfadeText")), QStringLiteral("12 s"));
}

// With no session there is no library to analyse, so no action is called; normalisation itself is
// not among the values that trigger a push.
TEST_F(AudioSettingsTest, NormalisationWithoutASessionOnlyChangesTheSetting) {
    open();
    const std::size_t before = applied();
    click(QStringLiteral("normalizeSwitch"));
    EXPECT_TRUE(app.settings().normalize());
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_EQ(applied(), before) << "the engine is not touched";
}

// The switch goes on, off and on, and the recorded calls go 1, 1, 2: turning it on a second time
// asks for the analysis again.
TEST_F(AudioSettingsSessionTest, EachSwitchOnOfNormalisationStartsOneAnalysis) {
    open();
    const std::size_t before = applied();
    click(QStringLiteral("normalizeSwitch"));
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"analyzeLoudness(500)"}));
    click(QStringLiteral("normalizeSwitch"));
    EXPECT_EQ(actions.calls.size(), 1U) << "switching off starts nothing";
    click(QStringLiteral("normalizeSwitch"));
    EXPECT_EQ(actions.calls.size(), 2U);
    EXPECT_EQ(applied(), before);
}

// Reopening shows that the controls are bound to the settings, while a second AppSettings built on
// the same user defaults shows that the values were stored and not merely held in memory.
TEST_F(AudioSettingsTest, AReopenedWindowShowsTheStoredValues) {
    app.settings().setEqEnabled(true);
    open();
    click(QStringLiteral("presetBasses"));
    click(QStringLiteral("matchSampleRateSwitch"));
    settingsWindow->close();
    settle();
    open();
    EXPECT_EQ(gainText(1), QStringLiteral("+6"));
    EXPECT_TRUE(item(QStringLiteral("matchSampleRateSwitch"))->property("checked").toBool());

    // And the settings read afresh from the user defaults hold them too.
    const AppSettings stored(defaults);
    EXPECT_EQ(stored.eqGains(), (QList<double>{6, 5, 4, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(stored.preamp(), -3.0);
    EXPECT_TRUE(stored.matchSampleRate());
}

} // namespace
} // namespace lyrelle
