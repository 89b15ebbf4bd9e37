// The pure parts of signing in with a security key: the client data the key signs, and how
// libfido2's answers are read.

#include "Base/Json.hpp"
#include "Platform/Fido2Authenticator.hpp"
#include "Server/WebAuthnClientData.hpp"

#include <fido/err.h>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

// The text is compared whole because the signature covers a hash of these exact bytes: a different
// key order or an added space would give another hash.
TEST(WebAuthnClientDataTest, IsWrittenByteForByteWithTheServersOrigin) {
    // The last two bytes, FB FF, encode to "-_8" in the URL-safe alphabet without padding; plain
    // base64 would give "+/8=".
    const Bytes challenge{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0xFB, 0xFF};
    EXPECT_EQ(assertionClientData(challenge, "https://music.example.org"),
              R"({"type":"webauthn.get","challenge":"AAECAwQF-_8","origin":"https://music.example.org",)"
              R"("crossOrigin":false})");
    // Text that JSON must escape stays valid JSON.
    EXPECT_EQ(Json::parse(assertionClientData({}, "http://a\"b"))["origin"], "http://a\"b");

    struct Row {
        const char* url;
        const char* origin;
    };
    // The origin keeps scheme, host and port but no path. The host becomes lower case, a port is
    // dropped when it is the scheme's default (443 for https, 80 for http) and kept otherwise, and
    // an IPv6 host keeps its brackets.
    for (const Row& row :
         {Row{"https://Music.Example.org/api/", "https://music.example.org"},
          Row{"https://music.example.org:443/", "https://music.example.org"},
          Row{"https://music.example.org:8443/x", "https://music.example.org:8443"},
          Row{"http://127.0.0.1:8080/", "http://127.0.0.1:8080"}, Row{"http://[::1]:80/", "http://[::1]"}}) {
        EXPECT_EQ(webOrigin(*URLParts::of(row.url)), row.origin) << row.url;
    }
}

TEST(Fido2AuthenticatorTest, MapsLibfido2CodesToWhatTheUserCanDo) {
    using Kind = AuthenticatorError::Kind;
    // Several codes share one kind where the outcome for the user is the same: the three blocked
    // codes become pinBlocked, and a denied operation counts as cancelled. Transmission errors and
    // malformed CBOR end up as failed.
    const std::pair<int, Kind> rows[] = {
        {FIDO_ERR_PIN_REQUIRED, Kind::pinRequired},
        {FIDO_ERR_PIN_INVALID, Kind::pinInvalid},
        {FIDO_ERR_PIN_BLOCKED, Kind::pinBlocked},
        {FIDO_ERR_PIN_AUTH_BLOCKED, Kind::pinBlocked},
        {FIDO_ERR_UV_BLOCKED, Kind::pinBlocked},
        {FIDO_ERR_PIN_NOT_SET, Kind::pinNotSet},
        {FIDO_ERR_KEEPALIVE_CANCEL, Kind::cancelled},
        {FIDO_ERR_OPERATION_DENIED, Kind::cancelled},
        {FIDO_ERR_NO_CREDENTIALS, Kind::noCredentials},
        {FIDO_ERR_ACTION_TIMEOUT, Kind::timedOut},
        {FIDO_ERR_USER_ACTION_TIMEOUT, Kind::timedOut},
        {FIDO_ERR_UNSUPPORTED_OPTION, Kind::unsupported},
        {FIDO_ERR_TX, Kind::failed},
        {FIDO_ERR_RX, Kind::failed},
        {FIDO_ERR_INVALID_CBOR, Kind::failed},
    };
    for (const auto& [code, kind] : rows) {
        EXPECT_EQ(fido2ErrorKind(code), kind) << code;
    }
    // Every case has a French text of its own for the user, never the developer's description.
    EXPECT_EQ(AuthenticatorError(Kind::pinInvalid, "detail").localizedDescription(),
              "Le code PIN est incorrect.");
}

TEST(Fido2AuthenticatorTest, ReadsAuthenticatorDataOutOfItsCBORByteString) {
    const Bytes data37(37, 0xAB);
    // The three inputs cover three ways of writing the length: 0x45 holds 5 in its low bits, 0x58
    // puts it in one following byte, and 0x59 in two, high byte first, so 00 25 hex is 37.
    Bytes short1{0x45, 1, 2, 3, 4, 5};
    Bytes long1{0x58, 37};
    long1.insert(long1.end(), data37.begin(), data37.end());
    Bytes long2{0x59, 0x00, 37};
    long2.insert(long2.end(), data37.begin(), data37.end());
    EXPECT_EQ(cborByteString(short1), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(cborByteString(long1), data37);
    EXPECT_EQ(cborByteString(long2), data37);
    // An empty byte string is a valid result and differs from the empty optional that malformed
    // input gives.
    EXPECT_EQ(cborByteString(Bytes{0x40}), Bytes{});

    // The declared length must match exactly: here 37 is announced but 36 bytes follow, and below
    // one byte is left over after the five announced.
    Bytes tooShort = long1;
    tooShort.pop_back();
    Bytes trailing = short1;
    trailing.push_back(0);
    for (const Bytes& bad :
         {Bytes{}, Bytes{0x65, 'a', 'b', 'c', 'd', 'e'} /* a text string */, tooShort, trailing,
          Bytes{0x5F, 0x41, 1, 0xFF} /* indefinite length */, Bytes{0x59, 0x00}}) {
        EXPECT_FALSE(cborByteString(bad)) << bad.size();
    }
}

} // namespace
} // namespace lyrelle
