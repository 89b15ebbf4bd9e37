/*
 * Turns the Set-Cookie fields of an answer into the cookies that suit one URL. The URL is split
 * once, then each field is cut at its semicolons: the first part gives name and value, the later
 * parts can only reject the cookie. Text that is not a usable URL gives an empty list.
 */
#include "Server/SetCookie.hpp"

#include "Server/URLParts.hpp"

#include <optional>

namespace lyrelle {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A cookie path serves a request path when equal to it or a prefix ending at a "/".
bool pathMatches(std::string_view cookiePath, std::string_view requestPath) {
    if (!requestPath.starts_with(cookiePath)) {
        return false;
    }
    // By here the request path is the longer one whenever the sizes differ, so the index is in
    // range. For a request to "/api/v1", "/api" matches because index 4 holds "/", while "/ap"
    // fails on the "i".
    return cookiePath.size() == requestPath.size() || cookiePath.ends_with('/') ||
           requestPath[cookiePath.size()] == '/';
}

std::optional<Cookie> parse(std::string_view field, const URLParts& url) {
    std::size_t end = field.find(';');
    const std::string_view pair = field.substr(0, end);
    // Only the first "=" splits, so "a=b=c" gives the value "b=c".
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    Cookie cookie{std::string(trimmed(pair.substr(0, equals))),
                  std::string(trimmed(pair.substr(equals + 1)))};
    if (cookie.name.empty()) {
        return std::nullopt;
    }
    while (end != std::string_view::npos) {
        // After a trailing semicolon this equals the field's length, for which substr still gives
        // an empty part.
        const std::size_t start = end + 1;
        end = field.find(';', start);
        const std::string_view attribute =
            field.substr(start, end == std::string_view::npos ? end : end - start);
        const std::size_t split = attribute.find('=');
        const std::string_view key = trimmed(attribute.substr(0, split));
        const std::string_view value =
            split == std::string_view::npos ? std::string_view{} : trimmed(attribute.substr(split + 1));
        // An empty Domain or a lone "." counts as no Domain at all; isDomainOf would refuse both
        // and lose the cookie.
        if (sameHeaderName(key, "Domain") && !value.empty() && value != "." && !isDomainOf(value, url.host)) {
            return std::nullopt;
        }
        if (sameHeaderName(key, "Path") && value.starts_with('/') && !pathMatches(value, url.path)) {
            return std::nullopt;
        }
    }
    return cookie;
}

} // namespace

std::vector<Cookie> cookiesSetFor(const HttpHeaders& headers, std::string_view url) {
    std::vector<Cookie> cookies;
    const std::optional<URLParts> parts = URLParts::of(url);
    if (!parts) {
        return cookies;
    }
    for (const std::string& field : headers.values("Set-Cookie")) {
        if (std::optional<Cookie> cookie = parse(field, *parts)) {
            cookies.push_back(std::move(*cookie));
        }
    }
    return cookies;
}

} // namespace lyrelle
