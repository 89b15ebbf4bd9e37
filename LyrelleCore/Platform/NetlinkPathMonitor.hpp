#pragma once

#include "Platform/PathMonitor.hpp"

#include <cstddef>
#include <map>
#include <span>
#include <thread>
#include <vector>

namespace lyrelle {

// The network path as the kernel's routing tables describe it, built from rtnetlink messages.
struct RoutingSnapshot {
    struct Link {
        unsigned flags = 0; // IFF_*
        bool hasUsableAddress = false;
    };

    std::map<int, Link> links; // by interface index
    // The interface index of each next hop of the main table's default routes; 0 for a next hop
    // that names none (a shared next-hop object).
    std::vector<int> defaultRouteLinks;

    // Reads RTM_NEWLINK, RTM_NEWADDR and RTM_NEWROUTE messages (as a dump answers them); other
    // messages, and truncated ones, are skipped.
    void add(std::span<const std::byte> messages);

    // Usable when an interface other than loopback is up and running with an address that is not
    // link-local, or when a default route leaves through an interface that is up and running (the
    // kernel keeps the routes of an unplugged interface). A network without internet counts as
    // usable.
    bool isSatisfied() const;
};

// The Linux path monitor: a NETLINK_ROUTE socket subscribed to link, address and route changes, read
// on the thread "lyrelle.connectivity"; each change re-reads the tables and reports the result.
class NetlinkPathMonitor final : public PathMonitor {
public:
    NetlinkPathMonitor() = default;
    ~NetlinkPathMonitor() override { stop(); }
    NetlinkPathMonitor(const NetlinkPathMonitor&) = delete;
    NetlinkPathMonitor& operator=(const NetlinkPathMonitor&) = delete;

    void start(Handler handler) override;
    void stop() override;

private:
    std::jthread thread_;
};

} // namespace lyrelle
