#include "Model/ServerURLRule.hpp"

#include "Base/AsciiCase.hpp"
#include "Server/URLParts.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstdint>
#include <string>

namespace lyrelle {
namespace {

bool isLocalIPv4(std::uint32_t address) {
    const auto within = [address](std::uint32_t network, int prefix) {
        const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
        return (address & mask) == network;
    };
    return within(0x7F000000, 8)      // loopback
           || within(0x0A000000, 8)   // RFC 1918
           || within(0xAC100000, 12)  // RFC 1918
           || within(0xC0A80000, 16)  // RFC 1918
           || within(0xA9FE0000, 16); // link-local
}

bool isLocalIPv6(const std::array<std::uint8_t, 16>& bytes) {
    constexpr std::array<std::uint8_t, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (bytes == loopback) {
        return true;
    }
    // An IPv4-mapped address (::ffff:a.b.c.d) is judged as its IPv4 address.
    const bool mapped =
        std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
        bytes[10] == 0xFF && bytes[11] == 0xFF;
    if (mapped) {
        return isLocalIPv4(std::uint32_t(bytes[12]) << 24 | std::uint32_t(bytes[13]) << 16 |
                           std::uint32_t(bytes[14]) << 8 | bytes[15]);
    }
    const bool uniqueLocal = (bytes[0] & 0xFE) == 0xFC;
    const bool linkLocal = bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
    return uniqueLocal || linkLocal;
}

} // namespace

bool isLocalNetworkHost(std::string_view host) {
    std::string name(host);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    if (name.size() > 1 && name.back() == '.') {
        name.pop_back();
    }
    if (name.empty()) {
        return false;
    }
    std::array<std::uint8_t, 16> bytes{};
    if (inet_pton(AF_INET, name.c_str(), bytes.data()) == 1) {
        return isLocalIPv4(std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
                           std::uint32_t(bytes[2]) << 8 | bytes[3]);
    }
    if (inet_pton(AF_INET6, name.c_str(), bytes.data()) == 1) {
        return isLocalIPv6(bytes);
    }
    const std::string lower = asciiLowercased(name);
    return lower == "localhost" || lower.ends_with(".local") || lower.find('.') == std::string::npos;
}

std::optional<QString> serverURLRefusal(const QUrl& url) {
    // Read as the server client will read it, so that an address accepted here is one it accepts.
    const std::optional<URLParts> parts =
        url.isValid() ? URLParts::of(url.toString(QUrl::FullyEncoded).toStdString()) : std::nullopt;
    if (!parts || (parts->scheme != "https" && parts->scheme != "http")) {
        return QStringLiteral("L’adresse du serveur n’est pas valide : elle doit commencer par https://.");
    }
    if (parts->scheme == "http" && !isLocalNetworkHost(parts->host)) {
        return QStringLiteral(
            "Connexion non chiffrée refusée : un serveur hors du réseau local doit être joint "
            "en https://.");
    }
    return std::nullopt;
}

bool mayOpenVerificationURL(std::string_view url, std::string_view serverURL) {
    const std::optional<URLParts> page = URLParts::of(url);
    if (!page) {
        return false;
    }
    if (page->scheme == "https") {
        return true;
    }
    // The page is where the user signs in: plain http only where the server's own address may use
    // it, on this computer or the local network, and only for a server that is there too.
    const std::optional<URLParts> server = URLParts::of(serverURL);
    return page->scheme == "http" && isLocalNetworkHost(page->host) && server &&
           isLocalNetworkHost(server->host);
}

} // namespace lyrelle
