#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <string_view>

namespace lyrelle {

// Which server addresses the application may use. The session cookie, the CSRF token and passkey
// assertions travel with every request, so they must never cross the internet in the clear: https
// always, plain http only for this computer and the local network.

// True for loopback and private-network hosts (an IPv6 address with or without its brackets):
// "localhost", 127.0.0.0/8, ::1, RFC 1918 addresses, link-local addresses (169.254.0.0/16,
// fe80::/10), IPv6 unique-local addresses (fc00::/7), names ending in ".local" and single-label names.
bool isLocalNetworkHost(std::string_view host);

// The French reason why `url` cannot be the server's address, or none when it can: an absolute
// http(s) URL with a host, https unless the host is on the local network.
std::optional<QString> serverURLRefusal(const QUrl& url);

// Whether a pairing's verification page at `url`, named by the server at `serverURL`, may open in
// the browser: https, or http when both the page's host and the server's are on the local network.
// Anything else, a "file:" path or a scheme whose handler starts a program, is only shown.
bool mayOpenVerificationURL(std::string_view url, std::string_view serverURL);

} // namespace lyrelle
