#include "Server/WebAuthnClientData.hpp"

#include "Base/Base64URL.hpp"
#include "Base/Json.hpp"

namespace lyrelle {

std::string webOrigin(const URLParts& server) {
    std::string origin = server.scheme + "://" + server.host;
    const bool defaultPort =
        (server.scheme == "https" && server.port == 443) || (server.scheme == "http" && server.port == 80);
    if (server.port && !defaultPort) {
        origin += ":" + std::to_string(*server.port);
    }
    return origin;
}

std::string assertionClientData(std::span<const std::uint8_t> challenge, std::string_view origin) {
    // Written by hand: the key order is part of the bytes that are signed and compared.
    return R"({"type":"webauthn.get","challenge":)" + Json(base64URLEncode(challenge)).dump() +
           R"(,"origin":)" + Json(std::string(origin)).dump() + R"(,"crossOrigin":false})";
}

} // namespace lyrelle
