// Listing the output devices, which the application does on start, on every change callback and on
// waking: a read of the mirror that PipeWire's events keep, here a table of 32 sinks (each behind a
// device, with a format range) under the settings a daemon publishes. The reference is copying the
// 32 sinks' facts, the least any listing has to do.

#include "BenchReport.hpp"
#include "Platform/OutputDeviceTable.hpp"

#include <string>
#include <vector>

namespace {

using namespace lyrelle;

constexpr int sinks = 32;
constexpr int calls = 10'000;
constexpr int rounds = 5;

template <class Work> double microsecondsPerCall(Work work) {
    return bench::fastestMicrosecondsPerCall(calls, rounds, work);
}

} // namespace

int main() {
    OutputDeviceTable table;
    table.setSetting("clock.rate", "48000");
    table.setSetting("clock.allowed-rates", "[ 44100, 48000, 88200, 96000 ]");
    std::vector<SinkNode> nodes;
    for (int i = 0; i < sinks; ++i) {
        const auto device = static_cast<std::uint32_t>(100 + i);
        table.putDevice(device, {{"device.api", "alsa"}, {"device.bus", i % 2 == 0 ? "pci" : "usb"}});
        SinkNode node;
        node.id = static_cast<std::uint32_t>(200 + i);
        const std::string number = std::to_string(i);
        node.properties = {{"node.name", std::string("alsa_output.sink-").append(number)},
                           {"node.description", std::string("Sortie ").append(number)},
                           {"device.id", std::to_string(device)},
                           {"media.class", "Audio/Sink"}};
        node.inputPorts = 2;
        node.rateRanges = {{8000, 192000}};
        node.formatRate = 48000;
        nodes.push_back(node);
        table.putNode(std::move(node));
    }
    table.setDefaultSinkName("alsa_output.sink-3");

    std::size_t listed = 0;
    const double listing = microsecondsPerCall([&] { listed += table.outputDevices().size(); });
    const double copying = microsecondsPerCall([&] { listed += std::vector<SinkNode>(nodes).size(); });
    bench::report("output device listing, 32 sinks", listing, "us", copying, "<=", 1000);
    return listed > 0 ? 0 : 1;
}
