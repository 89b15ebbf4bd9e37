/*
 * Checks the rules that the API client applies before and around its requests, without sending
 * one: how ids, paths and queries are encoded, how a base address is joined, what the User-Agent
 * says, which errors count as conflict, missing or offline, and how timestamps are written and
 * read. Most tests are tables of input and expected text run through a static function. The
 * address test builds real clients with an empty credential store, because the base is checked on
 * construction.
 */
#include "Server/APIClient.hpp"
#include "Server/MemoryCredentialStore.hpp"
#include "Server/TransportError.hpp"
#include "Server/URLPath.hpp"
#include "Server/UserAgent.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

// An id must fill one path segment, so "/" becomes %2F. Dots are encoded only when they are the
// whole id, "." or "..", which URL handling would otherwise resolve as a step in the path; "..."
// stays.
TEST(URLPath, SegmentKeepsOrdinaryIdsAndMakesEveryOtherIdOneSegment) {
    const struct {
        std::string id;
        std::string expected;
    } cases[] = {
        {"trk_01H-x.y~Z", "trk_01H-x.y~Z"},
        {"a/b", "a%2Fb"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"...", "..."},
        {"../../admin", "..%2F..%2Fadmin"},
        {"a b?c#d%e", "a%20b%3Fc%23d%25e"},
        {"é", "%C3%A9"},
        {"", ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(URLPath::segment(row.id), row.expected) << row.id;
    }
}

// Slashes separate here and are kept, as are complete escapes, so an id already encoded by segment
// is not encoded twice. A "%" without two hex digits after it is plain text: "%zz" becomes
// "%25zz".
TEST(URLPath, PathEncodesWhatASegmentCannotHoldAndKeepsEscapes) {
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"library/tracks/t1/lyrics", "library/tracks/t1/lyrics"},
        {"library/tracks/" + URLPath::segment("a/b") + "/lyrics", "library/tracks/a%2Fb/lyrics"},
        {"library/tracks/../admin", "library/tracks/%2E%2E/admin"},
        {"a b/c?d#e", "a%20b/c%3Fd%23e"},
        {"100%", "100%25"},
        {"%zz", "%25zz"},
        {"keep:@!$&'()*+,;=", "keep:@!$&'()*+,;="},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(URLPath::path(row.path), row.expected) << row.path;
    }
}

TEST(URLPath, QueryIsSortedByNameWithEncodedParts) {
    // The pairs are sorted by name, which gives the same query whatever order the caller wrote.
    EXPECT_EQ(URLPath::query({{"limit", "200"}, {"filter", "all"}}), "filter=all&limit=200");
    EXPECT_EQ(URLPath::query({{"q", "a&b=c d"}}), "q=a%26b%3Dc%20d");
    EXPECT_EQ(URLPath::query({}), "");
}

TEST(APIClientURL, JoinsTheBasePathAndAQuery) {
    Connectivity connectivity;
    const auto clientFor = [&](std::string base) {
        return APIClient(std::move(base), std::make_unique<MemoryCredentialStore>(), connectivity);
    };
    EXPECT_EQ(
        clientFor("https://music.example.org").url("admin/uploads", {{"limit", "200"}, {"filter", "all"}}),
        "https://music.example.org/api/v1/admin/uploads?filter=all&limit=200");
    EXPECT_EQ(clientFor("https://example.org/lyrelle").url("library/sync/me"),
              "https://example.org/lyrelle/api/v1/library/sync/me");
    // The base may end with a slash or not. A "?" in the path is data and is encoded; a query can
    // come only through the second argument.
    EXPECT_EQ(clientFor("http://127.0.0.1:8080/").url("a?b"), "http://127.0.0.1:8080/api/v1/a%3Fb");
    // A base without a scheme, or with one other than http or https, is refused by the
    // constructor.
    EXPECT_THROW(clientFor("music.example.org"), std::invalid_argument);
    EXPECT_THROW(clientFor("ftp://example.org/"), std::invalid_argument);
}

TEST(UserAgent, CleansTheComputerName) {
    // Accents and wide forms are reduced to ASCII and what has no such form is dropped, so "Łódź"
    // gives "odz". Parentheses and semicolons, which delimit the User-Agent comment, become
    // blanks, and the ends are trimmed: "(2)" leaves two blanks before the 2. Line breaks vanish,
    // so a name cannot begin another header. The explicit length 8 keeps the zero byte in the test
    // string.
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"Zoë’s MacBook (2)", "Zoe's MacBook  2"},
        {"‘Büro’", "'Buro'"},
        {"ＡＢＣ－１２", "ABC-12"},
        {"Ｚｏë", "Zoe"},
        {"日本語", ""},
        {"\t studio;one \t", "studio one"},
        {"Evil\r\nX-Injected: 1", "EvilX-Injected: 1"},
        {std::string("nul\0byte", 8), "nulbyte"},
        {"tab\tinside\x7f", "tab\tinside"},
        {"Łódź", "odz"},
        {"", ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(UserAgent::cleanName(row.name), row.expected) << row.name;
    }
}

TEST(UserAgent, NamesVersionComputerAndKernel) {
    EXPECT_EQ(UserAgent::make("2.3", "Zoë’s MacBook (2)", "6.1"),
              "Lyrelle/2.3 (Zoe's MacBook  2; Linux 6.1)");
    // A name with nothing left after cleaning leaves its place empty, and the rest keeps its form.
    EXPECT_EQ(UserAgent::make("2.3", "日本", "6.1"), "Lyrelle/2.3 (; Linux 6.1)");
    EXPECT_EQ(UserAgent::kernelMajorMinor("6.1.0-13-amd64"), "6.1");
    EXPECT_EQ(UserAgent::kernelMajorMinor("5.15"), "5.15");
    // A missing minor number reads as 0.
    EXPECT_EQ(UserAgent::kernelMajorMinor("6"), "6.0");
    EXPECT_TRUE(APIClient::userAgent().starts_with("Lyrelle/" LYRELLE_VERSION " ("));
    EXPECT_NE(APIClient::userAgent().find("; Linux "), std::string::npos);
}

// Quotes around the value are removed and escaped quotes inside it restored. An empty value counts
// as none, like a missing key.
TEST(UserAgent, ReadsThePrettyHostNameOfMachineInfo) {
    EXPECT_EQ(UserAgent::prettyHostname("ICON_NAME=computer\nPRETTY_HOSTNAME=\"Zoë's \\\"big\\\" one\"\n"),
              "Zoë's \"big\" one");
    EXPECT_EQ(UserAgent::prettyHostname("PRETTY_HOSTNAME='Studio'\n"), "Studio");
    EXPECT_EQ(UserAgent::prettyHostname("PRETTY_HOSTNAME=plain\n"), "plain");
    EXPECT_EQ(UserAgent::prettyHostname("PRETTY_HOSTNAME=\n"), std::nullopt);
    EXPECT_EQ(UserAgent::prettyHostname("CHASSIS=laptop\n"), std::nullopt);
}

TEST(APIError, ConflictNotFoundAndEquality) {
    // A conflict needs both status 409 and the code "conflict", while not found goes by status 404
    // alone, whatever the code.
    EXPECT_TRUE(APIError::http(409, "conflict", "x").isConflict());
    EXPECT_FALSE(APIError::http(409, "stale", "x").isConflict());
    EXPECT_FALSE(APIError::http(400, "conflict", "x").isConflict());
    EXPECT_TRUE(APIError::http(404, "whatever", "y").isNotFound());
    EXPECT_FALSE(APIError::http(410, "not_found", "y").isNotFound());
    EXPECT_FALSE(APIError::offline().isNotFound());
    EXPECT_NE(APIError::http(500, "e", "one"), APIError::http(500, "e", "two"));
    EXPECT_EQ(APIError::http(500, "e", "one"), APIError::http(500, "e", "one"));
    EXPECT_NE(APIError::offline(), APIError::unauthenticated());
    EXPECT_TRUE(APIClient::isOffline(APIError::offline()));
    EXPECT_FALSE(APIClient::isOffline(APIError::http(503, "x", "y")));
    // A null exception pointer is accepted and is not offline.
    EXPECT_FALSE(APIClient::isOffline(std::exception_ptr{}));
    EXPECT_TRUE(APIClient::isOffline(std::make_exception_ptr(TransportError(NetErrorCode::timedOut, 28))));
}

TEST(APIClientDates, IsoAndParseISOAreTheApplicationsTimestampRules) {
    // Times before 1970 round down to the second, so -0.25 is 750 ms into the last second of 1969.
    EXPECT_EQ(APIClient::iso(Timestamp{-0.25}), "1969-12-31T23:59:59.750Z");
    // Milliseconds are rounded, and .9996 becomes 1000, which must carry from second 05 to 06.
    EXPECT_EQ(APIClient::iso(Timestamp{1704164645.9996}), "2024-01-02T03:04:06.000Z");
    EXPECT_EQ(APIClient::parseISO("2024-01-02T05:04:05+02:00"), APIClient::parseISO("2024-01-02T03:04:05Z"));
    EXPECT_FALSE(APIClient::parseISO("2024-01-02 03:04:05Z"));
}

} // namespace
} // namespace lyrelle
