/*
 * Checks that HttpHeaders finds names in any case, holds repeated fields in order, and replaces or
 * removes them by name.
 */
#include "Server/HttpHeaders.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

TEST(HttpHeaders, LooksUpWhateverTheCaseAndSetReplacesEveryFieldOfTheName) {
    HttpHeaders headers{{"Set-Cookie", "a=1"}, {"Accept", "*/*"}, {"set-cookie", "b=2"}};
    EXPECT_EQ(headers.value("SET-COOKIE"), "a=1");
    EXPECT_EQ(headers.values("set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_FALSE(headers.value("Range"));

    headers.set("set-COOKIE", "c=3");
    // The new field takes the place of the first match, ahead of Accept, with the spelling given
    // to set(); the second cookie field is gone.
    EXPECT_EQ(headers.fields(), (std::vector<HttpHeaders::Field>{{"set-COOKIE", "c=3"}, {"Accept", "*/*"}}));
    headers.set("Range", "bytes=0-");
    EXPECT_EQ(headers.fields().back(), (HttpHeaders::Field{"Range", "bytes=0-"}));
    headers.remove("ACCEPT");
    EXPECT_FALSE(headers.contains("Accept"));
}

} // namespace
} // namespace lyrelle
