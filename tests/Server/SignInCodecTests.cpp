/*
 * Checks the two decisions behind accepting a cookie at sign-in: whether a Domain value covers the
 * host, and which Set-Cookie fields apply to a given URL.
 */
#include "Server/SetCookie.hpp"
#include "Server/URLParts.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

TEST(DomainTest, AcceptsTheHostAndRegistrableDomainsItBelongsTo) {
    struct Case {
        std::string_view domain;
        std::string_view host;
        bool matches;
    };
    // A domain matches at label boundaries, so "xample.org" fails although the host ends with that
    // text. A leading dot and letter case are ignored, public suffixes such as "org" and "co.uk"
    // are refused, and an IP address matches itself but not its tail.
    const Case cases[] = {
        {"music.example.org", "music.example.org", true},
        {"example.org", "music.example.org", true},
        {".Example.ORG", "music.example.org", true},
        {"org", "music.example.org", false},
        {"co.uk", "music.example.co.uk", false},
        {"example.co.uk", "music.example.co.uk", true},
        {"bank.example", "music.example.org", false},
        {"xample.org", "music.example.org", false},
        {"music.example.org", "example.org", false},
        {"", "music.example.org", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"0.0.1", "127.0.0.1", false},
        {"localhost", "localhost", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDomainOf(c.domain, c.host), c.matches) << c.domain << " of " << c.host;
    }
}

TEST(SetCookieTest, ReadsEveryFieldAndKeepsOnlyCookiesForTheURL) {
    const HttpHeaders headers{
        {"Content-Type", "application/json"},
        {"Set-Cookie", "theme=dark; Path=/"},
        {"set-cookie", " lyrelle_session = abc ; Domain=example.org; Path=/api; Secure; HttpOnly"},
        {"Set-Cookie", "foreign=1; Domain=bank.example"},
        {"Set-Cookie", "suffix=1; Domain=org"},
        {"Set-Cookie", "elsewhere=1; Path=/admin"},
        {"Set-Cookie", "partial=1; Path=/ap"},
        {"Set-Cookie", "noequals"},
        {"Set-Cookie", "=nameless"},
        {"Set-Cookie", "empty=; Max-Age=0"},
        {"Set-Cookie", "bare=1; Domain=; Path="},
    };
    // Foreign and suffix fall to their Domain, elsewhere and partial to their Path: "/ap" is a
    // prefix of "/api" as text but stops inside a segment. An empty value is kept even with
    // Max-Age=0, and an empty Domain or Path counts as absent.
    const std::vector<Cookie> expected = {
        {"theme", "dark"}, {"lyrelle_session", "abc"}, {"empty", ""}, {"bare", "1"}};
    EXPECT_EQ(cookiesSetFor(headers, "https://music.example.org/api/v1/"), expected);
    EXPECT_TRUE(cookiesSetFor(headers, "not a url").empty());
}

} // namespace
} // namespace lyrelle
