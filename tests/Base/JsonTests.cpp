/*
 * Checks how JSON text is parsed and turned into typed values, and what each failure reports. Most
 * checks compare a whole JsonError, made of the path to the faulty value and a reason. Limits on
 * nesting and on what an error may quote are covered at the end.
 */
#include "Base/Json.hpp"
#include "Support/ErrorThrownBy.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

// A minimal type with its own fromJson, through which the vector reads below build each element.
struct Point {
    std::int64_t x;
    std::optional<std::string> label;

    static Point fromJson(const Json& value) {
        return {json::required<std::int64_t>(value, "x"), json::optional<std::string>(value, "label")};
    }
};

// Returns the JsonError that read throws, so that path and reason can be compared in one step.
template <class Read> JsonError errorOf(Read read) {
    return test::errorThrownBy(read, JsonError("", ""));
}

// The value decides, not the spelling: 3.0 and 1e3 are integers, 2.5 is not. 9223372036854775808
// is one past the largest 64-bit value and must be refused, not wrapped or rounded.
TEST(Json, IntegersAcceptIntegralNumbersWithinSixtyFourBits) {
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } rows[] = {
        {"42", 42},
        {"-7", -7},
        {"3.0", 3},
        {"1e3", 1000},
        {"9223372036854775807", 9223372036854775807},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"1e19", std::nullopt},
        {"2.5", std::nullopt},
        {"\"4\"", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& row : rows) {
        const Json document = json::parse(std::string(R"({"n":)") + row.text + "}");
        if (row.expected) {
            EXPECT_EQ(json::required<std::int64_t>(document, "n"), *row.expected) << row.text;
        } else {
            EXPECT_THROW(json::required<std::int64_t>(document, "n"), JsonError) << row.text;
        }
    }
}

TEST(Json, RequiredAndOptionalTreatMissingAndNullAlike) {
    const Json document = json::parse(R"({"a":null,"b":"x","c":1})");
    EXPECT_EQ(json::optional<std::string>(document, "a"), std::nullopt);
    EXPECT_EQ(json::optional<std::string>(document, "missing"), std::nullopt);
    EXPECT_EQ(json::optional<std::string>(document, "b"), "x");
    EXPECT_EQ(errorOf([&] { json::required<std::string>(document, "a"); }),
              JsonError("a", "missing required value"));
    // Optional forgives absence only; a value of the wrong type still throws.
    EXPECT_EQ(errorOf([&] { json::optional<std::string>(document, "c"); }),
              JsonError("c", "expected string"));
    // The path is empty because the container itself is wrong, before the key "a" matters.
    EXPECT_EQ(errorOf([&] { json::required<bool>(Json::array(), "a"); }), JsonError("", "expected object"));
}

TEST(Json, DatesUseTheIsoRule) {
    const Json document = json::parse(R"({"good":"2024-01-02T03:04:05Z","bad":"2024-01-02","number":5})");
    EXPECT_EQ(json::required<Timestamp>(document, "good"), Timestamp{1704164645});
    EXPECT_EQ(errorOf([&] { json::required<Timestamp>(document, "bad"); }),
              JsonError("bad", "bad date 2024-01-02"));
    // The type is checked before the date form, hence the same reason as for any non-string.
    EXPECT_EQ(errorOf([&] { json::required<Timestamp>(document, "number"); }),
              JsonError("number", "expected string"));
}

TEST(Json, NestedFailuresNameTheirPath) {
    const Json document = json::parse(R"({"points":[{"x":1},{"x":2,"label":"b"},{"x":"3"}]})");
    // The first two elements decode; the third holds "3" as text. Its path is built from the key,
    // the index counted from zero and the member.
    EXPECT_EQ(errorOf([&] { json::required<std::vector<Point>>(document, "points"); }),
              JsonError("points[2].x", "expected integer"));

    const auto points = json::decode<std::vector<Point>>(json::parse(R"([{"x":1},{"x":2,"label":"b"}])"));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].label, "b");
}

TEST(Json, ParseRefusesWhatIsNotJson) {
    for (const char* text : {"", "{", "{'a':1}", "<html>", "[1,]"}) {
        EXPECT_THROW(json::parse(text), JsonError) << text;
    }
}

TEST(Json, ParseRefusesDeepNestingButNotBracketsInStrings) {
    // Nesting this deep has to be stopped by the limit, before it can use up the call stack.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // Counted from zero, byte 256 is the 257th bracket, the first one beyond the limit.
    EXPECT_EQ(errorOf([&] { json::parse(deep); }).reason(),
              "invalid JSON at byte 256: nested deeper than 256 levels");
    const std::string deepObjects = [] {
        std::string text;
        for (int i = 0; i < 100'000; ++i) {
            text += R"({"a":)";
        }
        return text + "1" + std::string(100'000, '}');
    }();
    EXPECT_THROW(json::parse(deepObjects), JsonError);

    // Exactly the limit is still accepted.
    const std::string deepest = std::string(json::maxNesting, '[') + std::string(json::maxNesting, ']');
    EXPECT_NO_THROW(json::parse(deepest));
    // Brackets inside strings do not count, even 300 of them. The escaped quote in the first
    // string must not be taken for its end, or the braces after it would be counted.
    EXPECT_NO_THROW(json::parse(R"(["[[[[\"{{{{", ")" + std::string(300, '[') + R"("])"));
}

// Here positions count from one: 17 is the s of the unquoted s3cret, and 50 is one past the end of
// the 49-byte unfinished text.
TEST(Json, ParseErrorsNameTheFaultButNeverQuoteTheText) {
    const struct {
        const char* text;
        const char* reason;
    } rows[] = {
        {R"({"status":"approved","sessionToken":"s3cret-token)",
         "invalid JSON at byte 50: syntax error while parsing value - invalid string: missing closing quote"},
        {R"({"sessionToken":s3cret})",
         "invalid JSON at byte 17: syntax error while parsing value - invalid literal"},
        {R"({"csrfToken":"ok"} s3cret)",
         "invalid JSON at byte 20: syntax error while parsing value - invalid literal"},
    };
    for (const auto& row : rows) {
        const JsonError error = errorOf([&] { json::parse(row.text); });
        EXPECT_EQ(error.reason(), row.reason) << row.text;
        // Searches the full message too, since what() may hold more than the reason.
        EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace lyrelle
