#pragma once

#include "Server/URLParts.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lyrelle {

// What this application, as the WebAuthn client, puts around a login challenge before a security
// key signs it. The server checks both: the origin must be its own, the challenge the one it issued.

// The web origin of a server address: scheme "://" host, then ":" and the port when the URL names
// one other than the scheme's default.
std::string webOrigin(const URLParts& server);

// The client data of a login assertion, byte for byte:
// {"type":"webauthn.get","challenge":<base64url, no padding>,"origin":<origin>,"crossOrigin":false}
std::string assertionClientData(std::span<const std::uint8_t> challenge, std::string_view origin);

} // namespace lyrelle
