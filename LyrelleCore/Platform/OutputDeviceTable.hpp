#pragma once

#include "Platform/OutputDevice.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lyrelle {

using PropertyMap = std::map<std::string, std::string, std::less<>>;

// A span of sample rates a sink accepts, both ends included.
struct RateRange {
    double minimum = 0;
    double maximum = 0;
};

// What the audio server tells about one sink node.
struct SinkNode {
    std::uint32_t id = 0;
    PropertyMap properties;
    std::uint32_t inputPorts = 0;
    std::vector<RateRange> rateRanges; // from its format enumeration
    double formatRate = 0;             // of its current format; 0 when it has none
};

// The rates a device is offered: the candidates that lie in one of its ranges and that the server
// allows (an empty `allowed` allows all), in candidate order.
std::vector<double> availableSampleRates(std::span<const RateRange> ranges, std::span<const double> allowed);
// The French label of how a sink is connected; `device` is the properties of the device behind it, if
// it has one.
std::string transportLabel(const PropertyMap& node, const PropertyMap* device);
// The node name in the default sink's metadata value ({"name": ...}).
std::optional<std::string> defaultSinkName(std::string_view json);
// The rates of a server setting written as a list ("[ 44100 48000 ]") or as one number.
std::vector<double> parseRateList(std::string_view text);

enum class RateChange {
    refused,    // the device does not offer the rate
    alreadySet, // it runs at the rate already
    requested,  // ask for it
};
RateChange rateChangeFor(const OutputDevice& device, double rate);

// The audio server's sinks, devices and settings as its events last described them; builds the
// devices the user can pick. Not thread-safe: its owner serialises access.
class OutputDeviceTable {
public:
    static constexpr std::array<double, 8> candidateSampleRates{44100,  48000,  88200,  96000,
                                                                176400, 192000, 352800, 384000};

    // Whether the list of sinks changed.
    bool putNode(SinkNode node);
    bool removeNode(std::uint32_t id);
    SinkNode* node(std::uint32_t id);
    void putDevice(std::uint32_t id, PropertyMap properties);
    void removeDevice(std::uint32_t id);
    // Whether the default changed.
    bool setDefaultSinkName(std::optional<std::string> name);
    void setSetting(std::string_view key, std::optional<std::string> value);

    std::vector<OutputDevice> outputDevices() const;
    std::optional<OutputDevice> device(std::uint32_t id) const;
    std::optional<OutputDevice> device(std::string_view uid) const;
    std::uint32_t defaultOutputID() const;

private:
    std::optional<OutputDevice> makeDevice(const SinkNode& node) const;
    std::vector<double> allowedRates() const;
    double settingRate() const;

    std::map<std::uint32_t, SinkNode> nodes_;
    std::map<std::uint32_t, PropertyMap> devices_;
    std::optional<std::string> defaultSinkName_;
    std::optional<std::string> clockRate_;
    std::optional<std::string> allowedRates_;
};

} // namespace lyrelle
