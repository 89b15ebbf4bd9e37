/*
 * Decodes the answers of the sign-in calls: the session, signed in or out, and the start and polls
 * of device pairing. Each good fixture is checked field by field, and the faulty ones must fail at
 * a named path.
 */
#include "Server/WireDevicePairing.hpp"
#include "Server/WireSession.hpp"
#include "WireTestSupport.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using test::decodeWireFixture;

TEST(WireSession, DecodesASignedInSessionAndASignedOutOne) {
    const auto signedIn = decodeWireFixture<WireSession>("session-signed-in.json");
    EXPECT_TRUE(signedIn.authenticated);
    EXPECT_EQ(signedIn.csrfToken, "csrf-123");
    ASSERT_TRUE(signedIn.user.has_value());
    EXPECT_EQ(signedIn.user->id, "u1");
    EXPECT_EQ(signedIn.user->email, "lea@example.org");
    EXPECT_EQ(signedIn.user->displayName, "Léa");
    EXPECT_EQ(signedIn.user->role, "admin");
    EXPECT_TRUE(signedIn.user->isOwner);

    // The signed-out session is a valid answer, not an error: the token and the user are simply
    // empty.
    const auto signedOut = decodeWireFixture<WireSession>("session-signed-out.json");
    EXPECT_FALSE(signedOut.authenticated);
    EXPECT_EQ(signedOut.csrfToken, std::nullopt);
    EXPECT_FALSE(signedOut.user.has_value());

    // The user as a whole is optional, but once present it must be complete, so a missing isOwner
    // rejects the session.
    const test::RejectedPage rows[] = {
        {"session-user-without-isOwner.json", "user.isOwner", "missing required value"},
        {"session-without-authenticated.json", "authenticated", "missing required value"},
    };
    for (const auto& row : rows) {
        test::expectRejected<WireSession>(row);
    }
}

TEST(WireDevicePairing, DecodesTheStartAndBothKindsOfPoll) {
    const auto start = decodeWireFixture<WireDeviceStart>("device-start.json");
    EXPECT_EQ(start.deviceCode, "dc-1");
    EXPECT_EQ(start.userCode, "WXYZ-1234");
    EXPECT_EQ(start.verificationUrl, "https://music.example.org/pair");
    EXPECT_EQ(start.expiresIn, 600);
    EXPECT_EQ(start.interval, 5);
    test::expectRejected<WireDeviceStart>({"device-start-fractional-interval.json", "interval",
                                           "expected integer, got a fraction or an out-of-range number"});

    // A pending poll decodes without tokens or expiry, so callers must look at these optionals
    // before using them.
    const auto pending = decodeWireFixture<WireDevicePoll>("device-poll-pending.json");
    EXPECT_EQ(pending.status, "pending");
    EXPECT_EQ(pending.sessionToken, std::nullopt);
    EXPECT_EQ(pending.csrfToken, std::nullopt);
    EXPECT_EQ(pending.expiresAt, std::nullopt);

    const auto approved = decodeWireFixture<WireDevicePoll>("device-poll-approved.json");
    EXPECT_EQ(approved.sessionToken, "st-1");
    EXPECT_EQ(approved.csrfToken, "csrf-1");
    ASSERT_TRUE(approved.expiresAt.has_value());
    EXPECT_DOUBLE_EQ(approved.expiresAt->secondsSince1970, 1712297228.009);
    // Being optional does not excuse a bad value: an expiry that is present but unreadable raises
    // an error instead of decoding as absent.
    test::expectRejected<WireDevicePoll>({"device-poll-bad-expiry.json", "expiresAt", "bad date tomorrow"});
}

} // namespace
} // namespace lyrelle
