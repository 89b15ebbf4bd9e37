/*
 * Turns the kernel's rtnetlink tables into a yes or no on whether the network path is usable.
 * start() runs watch() on its own thread, which reports once, then sleeps until a change notice
 * comes, re-reads links, addresses and routes through readPath() and dump(), and hands the new
 * answer to the handler. RoutingSnapshot gathers what the dumps bring and isSatisfied() judges it.
 * A snapshot serves a single read, so removed links or routes need no handling. stop() wakes the
 * thread through an eventfd and joins it.
 */
#include "Platform/NetlinkPathMonitor.hpp"

#include "Base/FileDescriptor.hpp"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace lyrelle {

namespace {

// Reads a T from possibly unaligned bytes.
template <class T> std::optional<T> read(std::span<const std::byte> bytes) {
    // Too few bytes give none, which is also what ends the loops that walk messages, attributes
    // and next hops.
    if (bytes.size() < sizeof(T)) {
        return std::nullopt;
    }
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

// Calls `visit(type, payload)` for each attribute of a message's attribute area.
template <class Visit> void forEachAttribute(std::span<const std::byte> area, Visit visit) {
    while (const auto attribute = read<rtattr>(area)) {
        // rta_len counts the attribute's own header. A smaller value would never move the walk
        // forward, and a larger one than the area would read past it.
        if (attribute->rta_len < sizeof(rtattr) || attribute->rta_len > area.size()) {
            return;
        }
        visit(attribute->rta_type, area.subspan(RTA_LENGTH(0), attribute->rta_len - RTA_LENGTH(0)));
        // Attributes start on 4-byte bounds, but rta_len leaves the padding out: a length of 9
        // moves on by 12. The last one may come without padding, hence the cap at what is left.
        area = area.subspan(std::min<std::size_t>(RTA_ALIGN(attribute->rta_len), area.size()));
    }
}

bool isLinkLocal(int family, std::span<const std::byte> address) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(address.data());
    if (family == AF_INET && address.size() >= 4) {
        return bytes[0] == 169 && bytes[1] == 254;
    }
    if (family == AF_INET6 && address.size() >= 16) {
        return bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
    }
    return false;
}

void addLink(RoutingSnapshot& snapshot, std::span<const std::byte> payload) {
    if (const auto info = read<ifinfomsg>(payload)) {
        // Sets the flags alone, so an address already noted for this interface stays, whichever
        // message comes first.
        snapshot.links[info->ifi_index].flags = info->ifi_flags;
    }
}

void addAddress(RoutingSnapshot& snapshot, std::span<const std::byte> payload) {
    const auto info = read<ifaddrmsg>(payload);
    if (!info || info->ifa_scope >= RT_SCOPE_LINK) {
        return;
    }
    bool usable = false;
    forEachAttribute(payload.subspan(NLMSG_ALIGN(sizeof(ifaddrmsg))),
                     [&](unsigned short type, std::span<const std::byte> value) {
                         if (type == IFA_ADDRESS || type == IFA_LOCAL) {
                             usable = !isLinkLocal(info->ifa_family, value);
                         }
                     });
    // The mark is set and never taken back: one usable address is enough, whatever other addresses
    // the interface has.
    if (usable) {
        snapshot.links[static_cast<int>(info->ifa_index)].hasUsableAddress = true;
    }
}

// The interface index of each next hop of an RTA_MULTIPATH attribute.
std::vector<int> nextHopLinks(std::span<const std::byte> hops) {
    std::vector<int> indexes;
    while (const auto hop = read<rtnexthop>(hops)) {
        if (hop->rtnh_len < sizeof(rtnexthop) || hop->rtnh_len > hops.size()) {
            break;
        }
        indexes.push_back(hop->rtnh_ifindex);
        // rtnh_len includes the hop's nested attributes, such as its gateway, so this step passes
        // over them too.
        hops = hops.subspan(std::min<std::size_t>(RTNH_ALIGN(hop->rtnh_len), hops.size()));
    }
    return indexes;
}

void addRoute(RoutingSnapshot& snapshot, std::span<const std::byte> payload) {
    const auto info = read<rtmsg>(payload);
    // A destination length of 0 is the default route. The type check leaves out defaults that lead
    // nowhere, such as unreachable or blackhole ones.
    if (!info || info->rtm_dst_len != 0 || info->rtm_type != RTN_UNICAST) {
        return;
    }
    std::uint32_t table = info->rtm_table;
    std::vector<int> links;
    forEachAttribute(payload.subspan(NLMSG_ALIGN(sizeof(rtmsg))),
                     [&](unsigned short type, std::span<const std::byte> value) {
                         if (type == RTA_TABLE) {
                             // The header's table field has 8 bits; the attribute carries the full
                             // 32-bit number and so takes precedence.
                             table = read<std::uint32_t>(value).value_or(table);
                         } else if (type == RTA_OIF) {
                             if (const auto index = read<std::int32_t>(value)) {
                                 links.push_back(*index);
                             }
                         } else if (type == RTA_MULTIPATH) {
                             const std::vector<int> hops = nextHopLinks(value);
                             links.insert(links.end(), hops.begin(), hops.end());
                         }
                     });
    // Checked only after the walk, since the table attribute may come after the links.
    if (table != RT_TABLE_MAIN) {
        return;
    }
    if (links.empty()) {
        // Interface indexes start at 1, so 0 is free to mark a route that names no interface;
        // isSatisfied() looks for it.
        links.push_back(0);
    }
    snapshot.defaultRouteLinks.insert(snapshot.defaultRouteLinks.end(), links.begin(), links.end());
}

// `groups` selects the change notices the socket receives; 0 makes one that only gets answers to
// its own requests.
FileDescriptor openRouteSocket(std::uint32_t groups) {
    FileDescriptor socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket) {
        return socket;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return FileDescriptor(-1);
    }
    // A dump answer always comes; the limit only keeps a wedged kernel from hanging the thread.
    const timeval timeout{1, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return socket;
}

// Asks for a dump of one table and adds every answer to `snapshot`; false when the dump failed.
bool dump(const FileDescriptor& socket, std::uint16_t request, std::uint32_t sequence,
          RoutingSnapshot& snapshot) {
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } message{};
    // The length is 17, the 16-byte header and one byte of body, without the padding at the
    // struct's end.
    message.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
    message.header.nlmsg_type = request;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    message.body.rtgen_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.get(), &message, message.header.nlmsg_len, 0,
                 reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        return false;
    }
    std::vector<std::byte> buffer(64 * 1024);
    while (true) {
        const ssize_t received = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        std::span<const std::byte> answer(buffer.data(), static_cast<std::size_t>(received));
        // The whole datagram is added before the walk below, which only looks for the end mark;
        // add() skips that mark itself.
        snapshot.add(answer);
        for (auto rest = answer; const auto header = read<nlmsghdr>(rest);) {
            if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > rest.size()) {
                break;
            }
            // The number must match because the end of an earlier dump that timed out may still be
            // queued on this socket.
            if (header->nlmsg_seq == sequence &&
                (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR)) {
                return header->nlmsg_type == NLMSG_DONE;
            }
            rest = rest.subspan(std::min<std::size_t>(NLMSG_ALIGN(header->nlmsg_len), rest.size()));
        }
    }
}

// The path now; when the tables cannot be read the path counts as usable, as it does before any
// report, so that a failure here never keeps the application offline.
bool readPath(const FileDescriptor& socket, std::uint32_t& sequence) {
    RoutingSnapshot snapshot;
    for (const std::uint16_t request : {RTM_GETLINK, RTM_GETADDR, RTM_GETROUTE}) {
        // Each request gets a new number, 1 to 3 in the first read and 4 to 6 in the next.
        if (!dump(socket, request, ++sequence, snapshot)) {
            return true;
        }
    }
    return snapshot.isSatisfied();
}

void watch(const std::stop_token& stop, const PathMonitor::Handler& handler) {
    // Subscribed before the first read, so a change during that read is queued and leads to
    // another. The separate query socket keeps notices out of the dump answers.
    const FileDescriptor events(openRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                                                RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE));
    const FileDescriptor queries(openRouteSocket(0));
    const FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!events || !queries || !wake) {
        handler(true);
        return;
    }
    // Declared after `wake` and so destroyed before it: the destructor waits for a running
    // callback, which therefore never writes to a closed descriptor. If stop was already
    // requested, the callback runs right here.
    const std::stop_callback onStop(stop, [&wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake.get(), &one, sizeof one);
    });
    std::uint32_t sequence = 0;
    handler(readPath(queries, sequence));
    std::vector<std::byte> buffer(64 * 1024);
    while (!stop.stop_requested()) {
        std::array<pollfd, 2> fds{pollfd{events.get(), POLLIN, 0}, pollfd{wake.get(), POLLIN, 0}};
        // Waits without a time limit; only a notice, a socket error or the eventfd ends it.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0 || stop.stop_requested()) {
            return;
        }
        // The messages only say that something changed; a fresh read of the tables says what is.
        // An overrun (ENOBUFS) lost some of them, which a fresh read makes good as well.
        while (true) {
            const ssize_t received = ::recv(events.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (received <= 0 && !(received < 0 && (errno == ENOBUFS || errno == EINTR))) {
                break;
            }
        }
        // Read after the queue is drained, so a burst of notices costs one read, and a change that
        // arrives meanwhile wakes the next poll.
        handler(readPath(queries, sequence));
    }
}

} // namespace

void RoutingSnapshot::add(std::span<const std::byte> messages) {
    while (const auto header = read<nlmsghdr>(messages)) {
        if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > messages.size()) {
            return;
        }
        // nlmsg_len includes the 16-byte header, so the check above also keeps this subtraction
        // from wrapping.
        const auto payload = messages.subspan(NLMSG_HDRLEN, header->nlmsg_len - NLMSG_HDRLEN);
        switch (header->nlmsg_type) {
        case RTM_NEWLINK:
            addLink(*this, payload);
            break;
        case RTM_NEWADDR:
            addAddress(*this, payload);
            break;
        case RTM_NEWROUTE:
            addRoute(*this, payload);
            break;
        default:
            break;
        }
        messages = messages.subspan(std::min<std::size_t>(NLMSG_ALIGN(header->nlmsg_len), messages.size()));
    }
}

bool RoutingSnapshot::isSatisfied() const {
    // IFF_UP says the interface is switched on, IFF_RUNNING that it can carry traffic; an
    // unplugged cable clears only the second.
    const auto upAndRunning = [](const Link& link) {
        return (link.flags & IFF_UP) != 0 && (link.flags & IFF_RUNNING) != 0;
    };
    for (const int index : defaultRouteLinks) {
        // A next-hop object names no interface here; its route counts as it always did.
        if (index == 0) {
            return true;
        }
        if (const auto found = links.find(index); found != links.end() && upAndRunning(found->second)) {
            return true;
        }
    }
    for (const auto& [index, link] : links) {
        if ((link.flags & IFF_LOOPBACK) == 0 && upAndRunning(link) && link.hasUsableAddress) {
            return true;
        }
    }
    return false;
}

void NetlinkPathMonitor::start(Handler handler) {
    // Ends an earlier watch first, so two threads never report at once.
    stop();
    thread_ = std::jthread([handler = std::move(handler)](std::stop_token stop) {
        // Named before the first report. Thread names hold 15 bytes; keep the end, as serial queues do.
        const std::string name = "lyrelle.connectivity";
        // The name has 20 characters, so the cut at 5 leaves "le.connectivity". A longer one would
        // be refused and not set.
        pthread_setname_np(pthread_self(), name.substr(name.size() - 15).c_str());
        watch(stop, handler);
    });
}

void NetlinkPathMonitor::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        // Returns once the last handler call is over. The handler must not call this, as it runs
        // on the thread being joined.
        thread_.join();
    }
}

} // namespace lyrelle
