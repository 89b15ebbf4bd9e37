/*
 * Pins down how an account decides that it is an admin and how it converts to and from JSON,
 * including the refusal of incomplete or mistyped objects.
 */
#include "Base/Json.hpp"
#include "Server/Account.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

TEST(Account, IsAdminIsCaseSensitive) {
    EXPECT_TRUE(Account{.role = "admin"}.isAdmin());
    EXPECT_FALSE(Account{.role = "Admin"}.isAdmin());
    EXPECT_FALSE(Account{.role = "listener"}.isAdmin());
}

TEST(Account, JsonRoundTripsAndNeedsAllFiveKeys) {
    const Account account{
        .id = "u1", .email = "a@b.fr", .displayName = "Zoé", .role = "admin", .isOwner = true};
    const Json encoded = account.toJson();
    EXPECT_EQ(encoded, json::parse(R"({"id":"u1","email":"a@b.fr","displayName":"Zoé","role":"admin",
                                      "isOwner":true})"));
    EXPECT_EQ(Account::fromJson(encoded), account);

    for (const char* key : {"id", "email", "displayName", "role", "isOwner"}) {
        // A fresh copy for each key, so exactly one of the five is absent and an earlier erase
        // cannot cause the throw.
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(Account::fromJson(missing), JsonError) << key;
    }
    Json wrongType = encoded;
    // The string "true" must not be coerced to a boolean.
    wrongType["isOwner"] = "true";
    EXPECT_THROW(Account::fromJson(wrongType), JsonError);
}

} // namespace
} // namespace lyrelle
