#pragma once

#include "Platform/Authenticator.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

struct fido_dev;

namespace lyrelle {

// USB security keys through libfido2. Only the first key listed is asked; a key needs to be a FIDO2
// key able to verify its user (a PIN or a built-in sensor).
//
// Device access needs read and write rights on the key's hidraw node. Current systemd (udev's
// "uaccess" tag for FIDO devices) grants them to the user of the active seat; older systems need a
// udev rule of their own.
//
// Threading: as Authenticator. `getAssertions` blocks until the key answers (the key itself gives up
// after about half a minute without a touch).
class Fido2Authenticator final : public Authenticator {
public:
    Fido2Authenticator();

    bool hasKey() override;
    std::vector<KeyAssertion> getAssertions(const AssertionRequest& request,
                                            const std::optional<std::string>& pin,
                                            std::stop_token stop) override;

private:
    std::mutex mutex_;
    // The key `getAssertions` waits on, for a stop to cancel; guarded by mutex_.
    fido_dev* running_ = nullptr;
};

// What a libfido2 result code means for the user; FIDO_OK is not an error and maps to `failed`.
AuthenticatorError::Kind fido2ErrorKind(int code);

// The bytes of a CBOR byte string (major type 2, definite length) that fills `encoded` exactly, as
// libfido2 hands out an assertion's authenticator data; none for anything else.
std::optional<Bytes> cborByteString(std::span<const std::uint8_t> encoded);

} // namespace lyrelle
