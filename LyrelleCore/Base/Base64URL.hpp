#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lyrelle {

using Bytes = std::vector<std::uint8_t>;

// Base64 with the URL alphabet ("-" and "_" for "+" and "/"), as WebAuthn writes its byte fields.

// Without padding.
std::string base64URLEncode(std::span<const std::uint8_t> bytes);
// Accepts text with or without "=" padding. None for any character outside the alphabet, a length
// that no encoding has, or padding anywhere but at the end. Unused low bits of the last character
// are ignored, as standard decoders do.
std::optional<Bytes> base64URLDecode(std::string_view text);

} // namespace lyrelle
