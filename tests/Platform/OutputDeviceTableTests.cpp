/*
 * Checks how audio sinks, their devices and the server's settings become the list of output
 * devices that the application shows. The free functions come first: offered sample rates,
 * connection labels, and parsing of the default sink and rate lists. Then an OutputDeviceTable is
 * filled through its setters, in an order unlike that of its result, and read back by list, id and
 * name. Each test owns its table, so no state passes between them.
 */
#include "Platform/OutputDeviceTable.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using Rates = std::vector<double>;

// A candidate rate is offered when some range holds it, both ends included, and the allowed list
// is empty or names it. In the fifth case 32000 is in range and allowed but is no candidate, so it
// drops out. The result ascends even where the ranges do not.
TEST(OutputDeviceTable, OffersTheCandidateRatesThatARangeHoldsAndTheServerAllows) {
    struct Case {
        const char* name;
        std::vector<RateRange> ranges;
        Rates allowed;
        Rates expected;
    };
    const std::vector<Case> cases{
        {"two ranges", {{44100, 48000}, {88200, 96000}}, {}, {44100, 48000, 88200, 96000}},
        {"one wide range stops below 352.8 kHz",
         {{8000, 192000}},
         {},
         {44100, 48000, 88200, 96000, 176400, 192000}},
        {"fixed rates", {{96000, 96000}, {44100, 44100}}, {}, {44100, 96000}},
        {"rates off the candidates are never offered", {{32000, 32000}, {22050, 24000}}, {}, {}},
        {"the server allows only some", {{1, 2147483647}}, {48000, 96000, 32000}, {48000, 96000}},
        {"no ranges", {}, {48000}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(availableSampleRates(c.ranges, c.allowed), c.expected) << c.name;
    }
}

TEST(OutputDeviceTable, LabelsHowASinkIsConnected) {
    struct Case {
        PropertyMap node;
        std::optional<PropertyMap> device;
        std::string expected;
    };
    // The device.id matters: a node that names a device gets an empty label while that device is
    // unknown, whereas one without it counts as "Virtuel" unless something else, such as raop.ip,
    // tells more.
    const PropertyMap alsaNode{{"device.id", "41"},
                               {"node.name", "alsa_output.pci-0000_00_1f.3.analog-stereo"}};
    // The node's own hints outrank the device's bus: an HDMI profile on a "pci" device is labelled
    // "HDMI / DisplayPort", not "Intégré".
    const std::vector<Case> cases{
        {alsaNode, PropertyMap{{"device.api", "alsa"}, {"device.bus", "pci"}}, "Intégré"},
        {alsaNode, PropertyMap{{"device.api", "alsa"}, {"device.form-factor", "internal"}}, "Intégré"},
        {{{"device.id", "42"}, {"device.profile.name", "hdmi-stereo-extra1"}},
         PropertyMap{{"device.api", "alsa"}, {"device.bus", "pci"}},
         "HDMI / DisplayPort"},
        {{{"device.id", "42"}, {"node.name", "alsa_output.pci-0000_01_00.1.DisplayPort-3"}},
         PropertyMap{{"device.bus", "pci"}},
         "HDMI / DisplayPort"},
        {alsaNode, PropertyMap{{"device.api", "alsa"}, {"device.bus", "usb"}}, "USB"},
        {{{"device.id", "43"}},
         PropertyMap{{"device.api", "bluez5"}, {"device.bus", "bluetooth"}},
         "Bluetooth"},
        {alsaNode, PropertyMap{{"device.bus", "thunderbolt"}}, "Thunderbolt"},
        {{{"node.name", "raop_sink.living-room.local.192.168.1.20.7000"}, {"raop.ip", "192.168.1.20"}},
         std::nullopt,
         "AirPlay"},
        {{{"node.name", "lyrelle-test-sink"}, {"factory.name", "support.null-audio-sink"}},
         std::nullopt,
         "Virtuel"},
        {{{"node.name", "effect_output.eq"}, {"media.class", "Audio/Sink"}}, std::nullopt, "Virtuel"},
        {alsaNode, PropertyMap{{"device.api", "alsa"}}, ""},
        {alsaNode, std::nullopt, ""}, // its device is not known yet
        // A node that repeats its device's bus is labelled even before the device is known.
        {{{"device.id", "44"}, {"device.bus", "usb"}}, std::nullopt, "USB"},
    };
    for (const Case& c : cases) {
        // The label function takes the device by pointer, null meaning not known, so the optional
        // is unwrapped here.
        EXPECT_EQ(transportLabel(c.node, c.device ? &*c.device : nullptr), c.expected)
            << (c.node.contains("node.name") ? c.node.at("node.name") : c.node.begin()->second);
    }
}

TEST(OutputDeviceTable, ReadsTheDefaultSinkAndTheRateSettings) {
    EXPECT_EQ(defaultSinkName(R"({"name": "alsa_output.usb-dac"})"), "alsa_output.usb-dac");
    // Another key, a value that is not text, an array, malformed JSON and empty input must all
    // give no name instead of throwing.
    for (const char* broken : {R"({"nom": "x"})", R"({"name": 3})", R"(["name"])", "{name", ""}) {
        EXPECT_EQ(defaultSinkName(broken), std::nullopt) << broken;
    }
    EXPECT_EQ(parseRateList("[ 44100 48000 88200 ]"), (Rates{44100, 48000, 88200}));
    EXPECT_EQ(parseRateList("[44100,48000]"), (Rates{44100, 48000}));
    EXPECT_EQ(parseRateList("48000"), (Rates{48000}));
    EXPECT_EQ(parseRateList("[ ]"), Rates{});
    // Unusable entries are skipped one by one: "48k" is no plain number, -1 and 0 are not
    // positive, and 96000 still counts.
    EXPECT_EQ(parseRateList("[ 48k -1 0 96000 ]"), (Rates{96000}));
}

// The range spans nearly everything, so the rates that these sinks offer depend on the server's
// settings alone.
SinkNode sink(std::uint32_t id, PropertyMap properties, std::uint32_t ports = 2) {
    SinkNode node;
    node.id = id;
    node.properties = std::move(properties);
    node.inputPorts = ports;
    node.rateRanges = {{1, 2147483647}};
    return node;
}

TEST(OutputDeviceTable, ListsTheSinksWithChannelsAndFlagsTheDefaultOnce) {
    OutputDeviceTable table;
    table.setSetting("clock.rate", "48000");
    table.setSetting("clock.allowed-rates", "[ 44100 48000 ]");
    table.putDevice(50, {{"device.bus", "usb"}});
    // Node 61 goes in before 60, yet the list comes out by id. Its device.id is the text "50" and
    // must match the device stored under the number 50.
    table.putNode(sink(61, {{"node.name", "usb-dac"}, {"node.nick", "DAC"}, {"device.id", "50"}}));
    table.putNode(sink(60, {{"node.name", "speakers"}, {"node.description", "Haut-parleurs"}}));
    // Without input ports a sink is listed only if audio.channels declares some, so 62 stays out
    // and 63 gets in.
    table.putNode(sink(62, {{"node.name", "no-channels"}}, 0));
    table.putNode(sink(63, {{"node.name", "declared"}, {"audio.channels", "2"}}, 0));
    // A node's own format rate takes precedence over clock.rate: 61 shows 44100 while the others
    // show 48000.
    table.node(61)->formatRate = 44100;
    ASSERT_TRUE(table.setDefaultSinkName("usb-dac"));
    // The setter returns whether the name changed, so repeating it gives false.
    EXPECT_FALSE(table.setDefaultSinkName("usb-dac"));

    // The shown name is the description, else the nick, else node.name, as the three rows show in
    // turn.
    const std::vector<OutputDevice> expected{
        {60, "speakers", "Haut-parleurs", 48000, {44100, 48000}, "Virtuel", false},
        {61, "usb-dac", "DAC", 44100, {44100, 48000}, "USB", true},
        {63, "declared", "declared", 48000, {44100, 48000}, "Virtuel", false},
    };
    EXPECT_EQ(table.outputDevices(), expected);
    EXPECT_EQ(table.defaultOutputID(), 61U);
    EXPECT_EQ(table.device("usb-dac"), expected[1]);
    EXPECT_EQ(table.device("no-channels"), std::nullopt);
    EXPECT_EQ(table.device("unknown"), std::nullopt);
    EXPECT_EQ(table.device(62), std::nullopt);

    ASSERT_TRUE(table.removeNode(61));
    EXPECT_FALSE(table.removeNode(61));
    // The default is kept as a name and looked up among the nodes; 0 means that no listed sink
    // bears it.
    EXPECT_EQ(table.defaultOutputID(), 0U) << "the default sink went away";
    EXPECT_EQ(table.outputDevices().size(), 2U);
}

TEST(OutputDeviceTable, WithoutAllowedRatesOnlyTheClockRateIsOfferedAndWithoutSettingsEveryCandidate) {
    OutputDeviceTable table;
    table.putNode(sink(70, {{"node.name", "s"}}));
    // Zero stands for an unknown rate.
    EXPECT_EQ(table.device(70)->sampleRate, 0) << "no format and no clock rate";
    EXPECT_EQ(table.device(70)->availableSampleRates.size(), OutputDeviceTable::candidateSampleRates.size());
    table.setSetting("clock.rate", "96000");
    EXPECT_EQ(table.device(70)->availableSampleRates, Rates{96000});
    EXPECT_EQ(table.device(70)->sampleRate, 96000);
}

TEST(OutputDeviceTable, DecidesWhetherARateMustBeAskedFor) {
    OutputDevice device;
    device.sampleRate = 48000;
    device.availableSampleRates = {44100, 48000, 96000};
    EXPECT_EQ(rateChangeFor(device, 32000), RateChange::refused);
    EXPECT_EQ(rateChangeFor(device, 48000), RateChange::alreadySet);
    EXPECT_EQ(rateChangeFor(device, 96000), RateChange::requested);
    device.availableSampleRates = {44100, 96000};
    // Whether the device offers the rate is settled before whether it is already set, so a current
    // 48000 missing from the list is refused.
    EXPECT_EQ(rateChangeFor(device, 48000), RateChange::refused) << "the current rate is not one it offers";
}

} // namespace
} // namespace lyrelle
