#include "Server/Base64URL.hpp"
#include "Server/SetCookie.hpp"
#include "Server/URLParts.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

TEST(Base64URLTest, RoundTripsWithoutPaddingAndAcceptsPaddedText) {
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, ""},
        {{0xFB}, "-w"},
        {{0xFB, 0xFF}, "-_8"},
        {{0x00, 0x01, 0x02}, "AAEC"},
        {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0xFB, 0xFF}, "AAECAwQF-_8"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64URLEncode(bytes), text);
        EXPECT_EQ(base64URLDecode(text), bytes) << text;
        std::string padded = text;
        padded.append((4 - text.size() % 4) % 4, '=');
        EXPECT_EQ(base64URLDecode(padded), bytes) << padded;
    }
}

TEST(Base64URLTest, RefusesTextOutsideTheAlphabetOrOfImpossibleLength) {
    for (const std::string_view text :
         {"AA+A", "AA/A", "AA*A", "AA A", "AAECA", "A=AA", "AA=A", "====", "AAE\n"}) {
        EXPECT_FALSE(base64URLDecode(text)) << text;
    }
}

TEST(DomainTest, AcceptsTheHostAndRegistrableDomainsItBelongsTo) {
    struct Case {
        std::string_view domain;
        std::string_view host;
        bool matches;
    };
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
    const std::vector<Cookie> expected = {
        {"theme", "dark"}, {"lyrelle_session", "abc"}, {"empty", ""}, {"bare", "1"}};
    EXPECT_EQ(cookiesSetFor(headers, "https://music.example.org/api/v1/"), expected);
    EXPECT_TRUE(cookiesSetFor(headers, "not a url").empty());
}

} // namespace
} // namespace lyrelle
