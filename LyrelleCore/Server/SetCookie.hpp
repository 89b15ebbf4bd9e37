#pragma once

#include "Server/HttpHeaders.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace lyrelle {

// A cookie that an answer sets: its name and value, trimmed. The values are secrets.
struct Cookie {
    std::string name;
    std::string value;

    bool operator==(const Cookie&) const = default;
};

// The cookies that every Set-Cookie field of `headers` sets and that the client would send back to
// `url`, in the order of the fields. A field without "=" in its first part or with an empty name
// sets nothing. A Domain attribute must name the URL's host or a registrable domain it belongs to
// (isDomainOf), and a Path attribute must be a prefix of the URL's path at a "/" boundary;
// otherwise the cookie is left out. Other attributes, expiry included, are not read.
std::vector<Cookie> cookiesSetFor(const HttpHeaders& headers, std::string_view url);

} // namespace lyrelle
