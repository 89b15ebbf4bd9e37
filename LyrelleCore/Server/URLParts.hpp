#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lyrelle {

// The pieces of an absolute URL that cookies, relying parties and account folders are judged by.
struct URLParts {
    std::string scheme;        // lower case
    std::string host;          // lower case; an IPv6 address keeps its brackets
    std::string path;          // "/" at least
    std::optional<int> port{}; // only when the URL names one

    // None for text that is not an absolute URL with a host.
    static std::optional<URLParts> of(std::string_view url);
};

// Whether `host` is written as an IPv4 or IPv6 address rather than a name.
bool isIPAddress(std::string_view host);

// Whether `domain` names `host` itself or a domain that `host` belongs to and that one can
// register: "example.org" for "music.example.org", never "org" nor "co.uk" (the public suffix
// list decides), and for an address only the address itself. Case is ignored; a leading dot of
// `domain` counts for nothing. An empty `domain` matches nothing.
bool isDomainOf(std::string_view domain, std::string_view host);

} // namespace lyrelle
