/*
 * Checks how a RoutingSnapshot judges from raw rtnetlink bytes whether the machine has a usable
 * network path, and that a running NetlinkPathMonitor reports from its own named thread. Messages
 * builds the bytes: its chained calls append one message after another to a single buffer, which a
 * test hands to a fresh snapshot in one piece. The snapshot tests therefore need no real interface
 * or socket. The monitor test uses the machine it runs on, so it accepts either answer and checks
 * just the thread.
 */
#include "Platform/NetlinkPathMonitor.hpp"

#include <arpa/inet.h>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <pthread.h>
#include <string>
#include <vector>

namespace lyrelle {
namespace {

// Lays rtnetlink messages out as the kernel does: aligned headers, then aligned attributes.
class Messages {
public:
    Messages& link(int index, unsigned flags) {
        ifinfomsg info{};
        info.ifi_family = AF_UNSPEC;
        info.ifi_index = index;
        info.ifi_flags = flags;
        // The literal is a char[4], so bytesOf copies its terminating zero too and the attribute
        // is 4 + 4 = 8 bytes long.
        return message(RTM_NEWLINK, bytesOf(info), {{IFLA_IFNAME, bytesOf("eth")}});
    }

    Messages& address(int index, int family, unsigned char scope, const char* text) {
        ifaddrmsg info{};
        info.ifa_family = static_cast<unsigned char>(family);
        info.ifa_scope = scope;
        info.ifa_index = static_cast<unsigned>(index);
        // inet_pton writes 4 bytes for IPv4 and 16 for IPv6 straight into the vector, which must
        // have that size beforehand.
        std::vector<std::byte> address(family == AF_INET ? 4 : 16);
        inet_pton(family, text, address.data());
        return message(RTM_NEWADDR, bytesOf(info), {{IFA_ADDRESS, address}});
    }

    // A route through interface `link` (none when 0), or through each of `hops` as a multipath route.
    Messages& route(unsigned char destinationLength, std::uint32_t table, int link = 0,
                    unsigned char type = RTN_UNICAST, const std::vector<int>& hops = {}) {
        rtmsg info{};
        info.rtm_family = AF_INET;
        info.rtm_dst_len = destinationLength;
        // The header's table field is one byte wide. Table 1000 would be cut to 232 there, so the
        // header says RT_TABLE_UNSPEC and the number travels in the 32-bit RTA_TABLE attribute,
        // which is added for small tables as well.
        info.rtm_table =
            table < 256 ? static_cast<unsigned char>(table) : static_cast<unsigned char>(RT_TABLE_UNSPEC);
        info.rtm_type = type;
        std::vector<std::pair<std::uint16_t, std::vector<std::byte>>> attributes{{RTA_TABLE, bytesOf(table)}};
        // Interface indexes start at 1, so 0 can stand for a route without RTA_OIF.
        if (link != 0) {
            attributes.emplace_back(RTA_OIF, bytesOf(link));
        }
        if (!hops.empty()) {
            std::vector<std::byte> nextHops;
            for (const int hop : hops) {
                rtnexthop nextHop{};
                // The length covers the 8-byte hop itself, as no attributes are nested in it. A
                // reader steps by this length, so two hops make a 16-byte attribute value.
                nextHop.rtnh_len = sizeof(rtnexthop);
                nextHop.rtnh_ifindex = hop;
                const auto hopBytes = bytesOf(nextHop);
                nextHops.insert(nextHops.end(), hopBytes.begin(), hopBytes.end());
            }
            attributes.emplace_back(RTA_MULTIPATH, nextHops);
        }
        return message(RTM_NEWROUTE, bytesOf(info), attributes);
    }

    Messages& done() { return message(NLMSG_DONE, bytesOf(0), {}); }

    // The span looks into bytes_, so appending another message can leave it dangling.
    std::span<const std::byte> bytes() const { return bytes_; }

private:
    // Copies the object's memory as it lies, padding included, so T must be trivially copyable.
    // The callers value-initialise their structs to have unset fields read as zero.
    template <class T> static std::vector<std::byte> bytesOf(const T& value) {
        std::vector<std::byte> bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes;
    }

    // Appends header, body and attributes, padding after each part. For a link, the 16-byte
    // ifinfomsg and the 8-byte name attribute make a payload of 24, and NLMSG_LENGTH adds the
    // 16-byte header: 40.
    Messages& message(std::uint16_t type, const std::vector<std::byte>& body,
                      const std::vector<std::pair<std::uint16_t, std::vector<std::byte>>>& attributes) {
        std::vector<std::byte> payload = body;
        payload.resize(NLMSG_ALIGN(payload.size()));
        for (const auto& [attributeType, value] : attributes) {
            // The stored length counts the attribute's header and value but not the padding that
            // follows, which is how a reader learns the value's true size.
            const rtattr attribute{static_cast<unsigned short>(RTA_LENGTH(value.size())), attributeType};
            const auto header = bytesOf(attribute);
            payload.insert(payload.end(), header.begin(), header.end());
            payload.insert(payload.end(), value.begin(), value.end());
            payload.resize(RTA_ALIGN(payload.size()));
        }
        nlmsghdr header{};
        header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(payload.size()));
        header.nlmsg_type = type;
        header.nlmsg_flags = NLM_F_MULTI;
        const auto headerBytes = bytesOf(header);
        bytes_.insert(bytes_.end(), headerBytes.begin(), headerBytes.end());
        bytes_.insert(bytes_.end(), payload.begin(), payload.end());
        bytes_.resize(NLMSG_ALIGN(bytes_.size()));
        return *this;
    }

    std::vector<std::byte> bytes_;
};

// Both flags are needed for a usable link: IFF_UP alone is an interface switched on without a
// working carrier.
constexpr unsigned upRunning = IFF_UP | IFF_RUNNING;

TEST(RoutingSnapshot, DecidesThePathFromLinksAddressesAndRoutes) {
    struct Case {
        const char* name;
        Messages messages;
        bool satisfied;
    };
    // Two cases send an address or a route ahead of its link. The snapshot must therefore keep
    // what it reads and decide at the end, since the link's flags may still be to come.
    const std::vector<Case> cases = {
        {"loopback only",
         Messages().link(1, upRunning | IFF_LOOPBACK).address(1, AF_INET, RT_SCOPE_HOST, "127.0.0.1").done(),
         false},
        {"an interface with a global address",
         Messages().link(2, upRunning).address(2, AF_INET, RT_SCOPE_UNIVERSE, "192.0.2.2").done(), true},
        {"an address that arrives before its link",
         Messages().address(2, AF_INET6, RT_SCOPE_UNIVERSE, "fd00::2").link(2, upRunning).done(), true},
        {"an interface up but not running",
         Messages().link(2, IFF_UP).address(2, AF_INET, RT_SCOPE_UNIVERSE, "192.0.2.2").done(), false},
        {"an IPv6 link-local address only",
         Messages().link(2, upRunning).address(2, AF_INET6, RT_SCOPE_LINK, "fe80::1").done(), false},
        {"an IPv4 link-local address in universe scope",
         Messages().link(2, upRunning).address(2, AF_INET, RT_SCOPE_UNIVERSE, "169.254.3.4").done(), false},
        {"a default route through a link up", Messages().link(2, upRunning).route(0, RT_TABLE_MAIN, 2).done(),
         true},
        {"a default route that arrives before its link",
         Messages().route(0, RT_TABLE_MAIN, 2).link(2, upRunning).done(), true},
        {"a default route through an unplugged link",
         Messages().link(2, IFF_UP).route(0, RT_TABLE_MAIN, 2).done(), false},
        {"a default route through a link down", Messages().link(2, 0).route(0, RT_TABLE_MAIN, 2).done(),
         false},
        {"a default route through an unknown link", Messages().route(0, RT_TABLE_MAIN, 7).done(), false},
        {"a multipath default route with one link up",
         Messages().link(2, IFF_UP).link(3, upRunning).route(0, RT_TABLE_MAIN, 0, RTN_UNICAST, {2, 3}).done(),
         true},
        {"a multipath default route with every link down",
         Messages().link(2, IFF_UP).link(3, 0).route(0, RT_TABLE_MAIN, 0, RTN_UNICAST, {2, 3}).done(), false},
        {"a default route naming no link", Messages().route(0, RT_TABLE_MAIN).done(), true},
        {"a default route in another table", Messages().link(2, upRunning).route(0, RT_TABLE_LOCAL, 2).done(),
         false},
        {"a default route in a table numbered above 255",
         Messages().link(2, upRunning).route(0, 1000, 2).done(), false},
        {"an unreachable default route",
         Messages().link(2, upRunning).route(0, RT_TABLE_MAIN, 2, RTN_UNREACHABLE).done(), false},
        {"a subnet route", Messages().link(2, upRunning).route(24, RT_TABLE_MAIN, 2).done(), false},
    };
    for (const auto& c : cases) {
        // A new snapshot for each case keeps links and routes of the previous one from counting.
        RoutingSnapshot snapshot;
        snapshot.add(c.messages.bytes());
        EXPECT_EQ(snapshot.isSatisfied(), c.satisfied) << c.name;
    }
}

// The link takes 40 bytes and the address 32, so the cuts run from 0 to 71. From 40 on the link is
// whole, yet the path must stay unsatisfied until the last byte of the address is there.
TEST(RoutingSnapshot, StopsAtATruncatedMessage) {
    Messages messages;
    messages.link(2, upRunning).address(2, AF_INET, RT_SCOPE_UNIVERSE, "192.0.2.2");
    for (std::size_t cut = 0; cut < messages.bytes().size(); ++cut) {
        RoutingSnapshot snapshot;
        snapshot.add(messages.bytes().first(cut));
        EXPECT_FALSE(snapshot.isSatisfied()) << cut;
    }
}

TEST(NetlinkPathMonitor, ReportsThePathOnItsOwnThreadAtStart) {
    NetlinkPathMonitor monitor;
    std::promise<std::string> threadName;
    bool reported = false;
    monitor.start([&](bool) {
        // The monitor may report more than once, and a second set_value would throw, so the first
        // call alone fills the promise.
        if (!std::exchange(reported, true)) {
            // Linux limits a thread name to 16 bytes with its terminator; "le.connectivity" has 15
            // characters and just fits.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            threadName.set_value(name);
        }
    });
    auto name = threadName.get_future();
    // The bounded wait turns a missing report into a failure, where a plain get() would block the
    // test run.
    ASSERT_EQ(name.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(name.get(), "le.connectivity");
    monitor.stop();
}

} // namespace
} // namespace lyrelle
