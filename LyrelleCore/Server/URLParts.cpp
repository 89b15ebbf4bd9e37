/*
 * Splits URLs with libcurl's parser and decides which domain names a host belongs to. Scheme and
 * host come out in lower case, the path as parsed. isDomainOf compares text first and asks the
 * public suffix list last, so exact matches work without the list.
 */
#include "Server/URLParts.hpp"

#include "Server/CurlHandle.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <libpsl.h>

namespace lyrelle {
namespace {

// Changes ASCII letters only, whatever the locale, and leaves other bytes as they are.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
    return out;
}

std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    // libcurl allocates the text and leaves freeing it to the caller.
    const CurlText owned(text);
    return std::string(owned.get());
}

} // namespace

std::optional<URLParts> URLParts::of(std::string_view url) {
    const CurlUrl handle = makeCurlUrl();
    // No flags are passed, so libcurl refuses text without a scheme rather than guessing one.
    if (curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::optional<std::string> scheme = part(handle.get(), CURLUPART_SCHEME);
    std::optional<std::string> host = part(handle.get(), CURLUPART_HOST);
    std::optional<std::string> path = part(handle.get(), CURLUPART_PATH);
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    // Without CURLU_DEFAULT_PORT libcurl gives only a port the URL names, already checked to be 0 to
    // 65535 in digits.
    std::optional<int> port;
    if (const auto text = part(handle.get(), CURLUPART_PORT)) {
        int value = 0;
        if (std::from_chars(text->data(), text->data() + text->size(), value).ec == std::errc()) {
            port = value;
        }
    }
    return URLParts{lowered(*scheme), lowered(*host), path && !path->empty() ? *path : "/", port};
}

bool isIPAddress(std::string_view host) {
    // The bracket alone decides; what follows it is not checked.
    if (host.starts_with('[')) {
        return true;
    }
    in_addr address{};
    return inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

bool isDomainOf(std::string_view domain, std::string_view host) {
    if (domain.starts_with('.')) {
        domain.remove_prefix(1);
    }
    const std::string name = lowered(domain);
    const std::string within = lowered(host);
    if (name.empty()) {
        return false;
    }
    // Comes before the suffix test, so a host may name itself even when it is an address or a
    // single label such as "localhost".
    if (name == within) {
        return true;
    }
    // The added dot keeps the match on whole labels: "example.org" covers "music.example.org" but
    // not "badexample.org". An address has no parent domains.
    if (isIPAddress(within) || !within.ends_with("." + name)) {
        return false;
    }
    // Without the list every suffix counts as public: refusing is the safe side.
    const psl_ctx_t* list = psl_builtin();
    return list != nullptr && psl_is_public_suffix(list, name.c_str()) == 0;
}

} // namespace lyrelle
