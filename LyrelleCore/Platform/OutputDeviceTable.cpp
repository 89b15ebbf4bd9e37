/*
 * Gathers what the audio server reports about sinks, their devices and its clock settings, and
 * turns it into the devices a user can pick. The put, remove and set methods only store raw facts.
 * Nothing derived is kept: the queries that return devices go through makeDevice, which joins a
 * node with its device entry and the settings at that moment. A node, its device and the settings
 * may therefore arrive in any order, and a later answer simply becomes more complete.
 */
#include "Platform/OutputDeviceTable.hpp"

#include "Base/AsciiCase.hpp"
#include "Base/Json.hpp"

#include <algorithm>
#include <charconv>

namespace lyrelle {
namespace {

// A missing key and an empty value look the same to callers. The view points into the map, so it
// must not outlive the entry it was read from.
std::string_view lookup(const PropertyMap& properties, std::string_view key) {
    const auto found = properties.find(key);
    return found == properties.end() ? std::string_view{} : std::string_view(found->second);
}

// A device fact: the device's own properties first, then what its node repeats of them.
std::string_view deviceFact(const PropertyMap& node, const PropertyMap* device, std::string_view key) {
    if (device != nullptr) {
        // An empty value on the device counts as absent, so the node's copy can still answer.
        if (const std::string_view value = lookup(*device, key); !value.empty()) {
            return value;
        }
    }
    return lookup(node, key);
}

bool namesDisplayLink(const PropertyMap& node) {
    for (const std::string_view key : {"device.profile.name", "device.profile.description", "node.name"}) {
        const std::string lower = asciiLowercased(lookup(node, key));
        if (lower.find("hdmi") != std::string::npos || lower.find("displayport") != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool isNetworkSpeaker(const PropertyMap& node) {
    return lookup(node, "node.name").starts_with("raop_sink") ||
           std::ranges::any_of(node, [](const auto& entry) { return entry.first.starts_with("raop."); });
}

// The whole text has to be a number: "48000" gives 48000, while "", "48k", "-1" or a value beyond
// 32 bits gives nothing. The end pointer check is what rejects trailing characters.
std::optional<std::uint32_t> parseCount(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Walking the fixed candidates, not the ranges, keeps the result ordered and free of duplicates
// even when ranges overlap. A range of 44100 to 96000 with 48000 and 96000 allowed gives 48000 and
// 96000. With no ranges known, nothing is offered.
std::vector<double> availableSampleRates(std::span<const RateRange> ranges, std::span<const double> allowed) {
    std::vector<double> rates;
    for (const double candidate : OutputDeviceTable::candidateSampleRates) {
        const bool inRange = std::ranges::any_of(ranges, [&](const RateRange& range) {
            return range.minimum <= candidate && candidate <= range.maximum;
        });
        const bool isAllowed = allowed.empty() || std::ranges::find(allowed, candidate) != allowed.end();
        if (inRange && isAllowed) {
            rates.push_back(candidate);
        }
    }
    return rates;
}

// The first match wins, so the order of the tests matters. A display output on a PCI sound card
// also has the bus "pci", so its name is examined before the bus is taken to mean built-in. A sink
// that has a device but fits no case gets an empty label.
std::string transportLabel(const PropertyMap& node, const PropertyMap* device) {
    const std::string_view bus = deviceFact(node, device, "device.bus");
    if (deviceFact(node, device, "device.api") == "bluez5") {
        return "Bluetooth";
    }
    if (bus == "usb") {
        return "USB";
    }
    if (namesDisplayLink(node)) {
        return "HDMI / DisplayPort";
    }
    if (bus == "pci" || deviceFact(node, device, "device.form-factor") == "internal") {
        return "Intégré";
    }
    if (bus == "thunderbolt") {
        return "Thunderbolt";
    }
    if (isNetworkSpeaker(node)) {
        return "AirPlay";
    }
    if (lookup(node, "device.id").empty()) {
        return "Virtuel"; // null, combining and filter sinks have no device behind them
    }
    return "";
}

std::optional<std::string> defaultSinkName(std::string_view json) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so ends in nullopt below.
    const Json value = Json::parse(json, nullptr, false);
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto name = value.find("name");
    if (name == value.end() || !name->is_string()) {
        return std::nullopt;
    }
    return name->get<std::string>();
}

// Brackets, commas and white space all separate, so a list and a lone number take the same path:
// "[ 44100 48000 ]" gives 44100 and 48000, and "48000" gives one rate. Words that are not whole
// numbers, and zero, are skipped without ending the scan.
std::vector<double> parseRateList(std::string_view text) {
    std::vector<double> rates;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of("[], \t\n", at);
        if (start == std::string_view::npos) {
            break;
        }
        // A last word with no separator after it gives npos, which min turns into the end of the
        // text.
        const std::size_t end = std::min(text.find_first_of("[], \t\n", start), text.size());
        if (const auto rate = parseCount(text.substr(start, end - start)); rate && *rate > 0) {
            rates.push_back(*rate);
        }
        at = end;
    }
    return rates;
}

RateChange rateChangeFor(const OutputDevice& device, double rate) {
    // Being offered is tested first, so a rate the device runs at but does not offer is refused,
    // not reported as already set.
    if (std::ranges::find(device.availableSampleRates, rate) == device.availableSampleRates.end()) {
        return RateChange::refused;
    }
    return device.sampleRate == rate ? RateChange::alreadySet : RateChange::requested;
}

bool OutputDeviceTable::putNode(SinkNode node) {
    // The id is copied out first because the node is moved from in the next statement.
    const std::uint32_t id = node.id;
    // True only for a new id; replacing a known node leaves the set of sinks as it was.
    return nodes_.insert_or_assign(id, std::move(node)).second;
}

bool OutputDeviceTable::removeNode(std::uint32_t id) {
    return nodes_.erase(id) > 0;
}

// The pointer goes into the map and stays valid until that node is removed; adding or removing
// others does not move it.
SinkNode* OutputDeviceTable::node(std::uint32_t id) {
    const auto found = nodes_.find(id);
    return found == nodes_.end() ? nullptr : &found->second;
}

void OutputDeviceTable::putDevice(std::uint32_t id, PropertyMap properties) {
    devices_.insert_or_assign(id, std::move(properties));
}

void OutputDeviceTable::removeDevice(std::uint32_t id) {
    devices_.erase(id);
}

bool OutputDeviceTable::setDefaultSinkName(std::optional<std::string> name) {
    // Compared before the move below, which empties the argument.
    const bool changed = name != defaultSinkName_;
    defaultSinkName_ = std::move(name);
    return changed;
}

// An absent value clears the setting, and keys other than these two are ignored.
void OutputDeviceTable::setSetting(std::string_view key, std::optional<std::string> value) {
    if (key == "clock.rate") {
        clockRate_ = std::move(value);
    } else if (key == "clock.allowed-rates") {
        allowedRates_ = std::move(value);
    }
}

// The result is in ascending id order because the map is, so two listings can be compared
// directly. Nodes that makeDevice turns down are left out.
std::vector<OutputDevice> OutputDeviceTable::outputDevices() const {
    std::vector<OutputDevice> devices;
    for (const auto& [id, node] : nodes_) {
        if (auto device = makeDevice(node)) {
            devices.push_back(std::move(*device));
        }
    }
    return devices;
}

std::optional<OutputDevice> OutputDeviceTable::device(std::uint32_t id) const {
    const auto found = nodes_.find(id);
    return found == nodes_.end() ? std::nullopt : makeDevice(found->second);
}

// A node with the right name but no channels does not end the search, as another node may carry
// the same name.
std::optional<OutputDevice> OutputDeviceTable::device(std::string_view uid) const {
    for (const auto& [id, node] : nodes_) {
        if (lookup(node.properties, "node.name") == uid) {
            if (auto device = makeDevice(node)) {
                return device;
            }
        }
    }
    return std::nullopt;
}

std::uint32_t OutputDeviceTable::defaultOutputID() const {
    if (defaultSinkName_) {
        for (const auto& [id, node] : nodes_) {
            if (lookup(node.properties, "node.name") == *defaultSinkName_) {
                return id;
            }
        }
    }
    // Zero stands for no default; PipeWire gives that id to its core object, so no sink has it.
    return 0;
}

std::optional<OutputDevice> OutputDeviceTable::makeDevice(const SinkNode& node) const {
    // The declared channel count wins, and the port count is used only when that property is
    // missing or unreadable. A sink with neither is held back, which is why a new one may be
    // listed only once its ports are known.
    const std::uint32_t channels =
        parseCount(lookup(node.properties, "audio.channels")).value_or(node.inputPorts);
    if (channels < 1) {
        return std::nullopt;
    }
    // Stays null when the node names no device or the device has not been reported yet; the label
    // then rests on the node's own properties.
    const PropertyMap* device = nullptr;
    if (const auto deviceID = parseCount(lookup(node.properties, "device.id"))) {
        if (const auto found = devices_.find(*deviceID); found != devices_.end()) {
            device = &found->second;
        }
    }
    OutputDevice result;
    result.id = node.id;
    result.uid = lookup(node.properties, "node.name");
    for (const std::string_view key : {"node.description", "node.nick", "node.name"}) {
        if (result.name.empty()) {
            result.name = lookup(node.properties, key);
        }
    }
    // A sink without a current format is shown at the server's clock rate, or at 0 if that is
    // unknown too.
    result.sampleRate = node.formatRate > 0 ? node.formatRate : settingRate();
    result.availableSampleRates = availableSampleRates(node.rateRanges, allowedRates());
    result.transport = transportLabel(node.properties, device);
    result.isDefault = defaultSinkName_ && result.uid == *defaultSinkName_;
    return result;
}

// An explicit list takes precedence; without one, the clock rate is the only rate allowed. With
// just "48000" as the clock rate, a sink accepting 44100 to 192000 is offered 48000 alone. An
// empty result means no restriction to availableSampleRates.
std::vector<double> OutputDeviceTable::allowedRates() const {
    if (allowedRates_) {
        return parseRateList(*allowedRates_);
    }
    return clockRate_ ? parseRateList(*clockRate_) : std::vector<double>{};
}

double OutputDeviceTable::settingRate() const {
    const std::vector<double> rates = clockRate_ ? parseRateList(*clockRate_) : std::vector<double>{};
    return rates.empty() ? 0 : rates.front();
}

} // namespace lyrelle
