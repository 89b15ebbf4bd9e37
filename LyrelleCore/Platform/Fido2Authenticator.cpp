/*
 * Gets passkey assertions from a plugged-in security key through libfido2. A request opens the
 * first key listed, settles whether a PIN is needed, then blocks until the key answers, and copies
 * the answers out before libfido2's objects are freed. Error codes become AuthenticatorError on
 * the way. The device being asked is shared with the stop callback through running_, under mutex_,
 * so that another thread can end the wait.
 */
#include "Platform/Fido2Authenticator.hpp"

#include <fido.h>
#include <memory>

namespace lyrelle {
namespace {

using Kind = AuthenticatorError::Kind;

// Keys beyond the first few are never asked; the manifest only needs to see that one is there.
constexpr std::size_t manifestSize = 8;

// The list must be freed with the count it was allocated with, hence the shared constant.
struct DeviceListDeleter {
    void operator()(fido_dev_info_t* list) const { fido_dev_info_free(&list, manifestSize); }
};
// Closes the device before freeing it; fido_dev_free takes an address to null the pointer, which
// here is only the parameter.
struct DeviceDeleter {
    void operator()(fido_dev_t* device) const {
        fido_dev_close(device);
        fido_dev_free(&device);
    }
};
struct AssertDeleter {
    void operator()(fido_assert_t* assert) const { fido_assert_free(&assert); }
};
using DeviceList = std::unique_ptr<fido_dev_info_t, DeviceListDeleter>;
using Device = std::unique_ptr<fido_dev_t, DeviceDeleter>;
using Assert = std::unique_ptr<fido_assert_t, AssertDeleter>;

[[noreturn]] void fail(int code) {
    throw AuthenticatorError(fido2ErrorKind(code), fido_strerr(code));
}

void check(int code) {
    if (code != FIDO_OK) {
        fail(code);
    }
}

// The path of the first key listed, or none.
std::optional<std::string> firstKeyPath() {
    const DeviceList list(fido_dev_info_new(manifestSize));
    if (!list) {
        throw std::bad_alloc();
    }
    std::size_t found = 0;
    // A failed listing throws, so an empty result means that the listing worked and found no key.
    check(fido_dev_info_manifest(list.get(), manifestSize, &found));
    if (found == 0) {
        return std::nullopt;
    }
    // The path belongs to the list, which is freed on return, so it is copied into a string.
    return std::string(fido_dev_info_path(fido_dev_info_ptr(list.get(), 0)));
}

Bytes copied(const unsigned char* data, std::size_t size) {
    return data == nullptr ? Bytes{} : Bytes(data, data + size);
}

KeyAssertion assertionAt(const fido_assert_t* assert, std::size_t index) {
    KeyAssertion answer;
    answer.credentialID = copied(fido_assert_id_ptr(assert, index), fido_assert_id_len(assert, index));
    // libfido2 hands this field out still wrapped in CBOR, unlike the credential id and the
    // signature.
    std::optional<Bytes> authenticatorData =
        cborByteString({fido_assert_authdata_ptr(assert, index), fido_assert_authdata_len(assert, index)});
    if (!authenticatorData) {
        throw AuthenticatorError(Kind::failed, "authenticator data is not a CBOR byte string");
    }
    answer.authenticatorData = std::move(*authenticatorData);
    answer.signature = copied(fido_assert_sig_ptr(assert, index), fido_assert_sig_len(assert, index));
    // A missing handle stays none instead of becoming an empty one.
    if (const std::size_t length = fido_assert_user_id_len(assert, index); length > 0) {
        answer.userHandle = copied(fido_assert_user_id_ptr(assert, index), length);
    }
    if (const char* name = fido_assert_user_name(assert, index)) {
        answer.userName = name;
    }
    if (const char* name = fido_assert_user_display_name(assert, index)) {
        answer.userDisplayName = name;
    }
    // Unwrapping alone does not rule out empty data: the single byte 0x40 is a valid CBOR string
    // of length 0.
    if (answer.credentialID.empty() || answer.authenticatorData.empty() || answer.signature.empty()) {
        throw AuthenticatorError(Kind::failed, "incomplete assertion");
    }
    return answer;
}

} // namespace

AuthenticatorError::Kind fido2ErrorKind(int code) {
    switch (code) {
    case FIDO_ERR_PIN_REQUIRED:
        return Kind::pinRequired;
    case FIDO_ERR_PIN_INVALID:
        return Kind::pinInvalid;
    // Whether the PIN or the key's own user verification is blocked, the user is told the same
    // thing.
    case FIDO_ERR_PIN_BLOCKED:
    case FIDO_ERR_PIN_AUTH_BLOCKED:
    case FIDO_ERR_UV_BLOCKED:
        return Kind::pinBlocked;
    case FIDO_ERR_PIN_NOT_SET:
        return Kind::pinNotSet;
    case FIDO_ERR_KEEPALIVE_CANCEL:
    // A refusal on the key counts as a cancel, like the code that follows fido_dev_cancel.
    case FIDO_ERR_OPERATION_DENIED:
        return Kind::cancelled;
    case FIDO_ERR_NO_CREDENTIALS:
        return Kind::noCredentials;
    case FIDO_ERR_TIMEOUT:
    case FIDO_ERR_ACTION_TIMEOUT:
    case FIDO_ERR_USER_ACTION_TIMEOUT:
        return Kind::timedOut;
    case FIDO_ERR_UNSUPPORTED_OPTION:
    case FIDO_ERR_UNSUPPORTED_ALGORITHM:
        return Kind::unsupported;
    default:
        return Kind::failed;
    }
}

// Unwraps a buffer that must hold exactly one CBOR byte string, and gives none for anything else.
// The top three bits of the first byte are the major type, 2 for a byte string; the low five give
// the length or say how it is stored.
std::optional<Bytes> cborByteString(std::span<const std::uint8_t> encoded) {
    if (encoded.empty() || (encoded[0] >> 5) != 2) {
        return std::nullopt;
    }
    const std::uint8_t info = encoded[0] & 0x1F;
    std::size_t header = 1;
    std::uint64_t length = info;
    // Values below 24 are the length itself; 24, 25, 26 and 27 announce 1, 2, 4 or 8 big-endian
    // length bytes. For 0x58 0x25, the low bits are 24, so the header takes 2 bytes and the length
    // is 37: the buffer must be 39 bytes long.
    if (info >= 24) {
        if (info > 27) {
            return std::nullopt; // reserved, or an indefinite length
        }
        header += std::size_t{1} << (info - 24);
        if (encoded.size() < header) {
            return std::nullopt;
        }
        length = 0;
        for (std::size_t i = 1; i < header; ++i) {
            length = length << 8 | encoded[i];
        }
    }
    // Rejects both a cut-off string and trailing bytes. The subtraction cannot wrap, as the buffer
    // is known to hold the whole header.
    if (length != encoded.size() - header) {
        return std::nullopt;
    }
    return Bytes(encoded.begin() + std::ptrdiff_t(header), encoded.end());
}

Fido2Authenticator::Fido2Authenticator() {
    // libfido2 is set up once per process, however many authenticators are made.
    static std::once_flag initialised;
    std::call_once(initialised, [] { fido_init(0); });
}

bool Fido2Authenticator::hasKey() {
    // Only lists the keys without opening one, so a key reported here may still turn out to be
    // unsupported.
    return firstKeyPath().has_value();
}

std::vector<KeyAssertion> Fido2Authenticator::getAssertions(const AssertionRequest& request,
                                                            const std::optional<std::string>& pin,
                                                            std::stop_token stop) {
    const std::optional<std::string> path = firstKeyPath();
    if (!path) {
        throw AuthenticatorError(Kind::noKey);
    }
    const Device device(fido_dev_new());
    if (!device) {
        throw std::bad_alloc();
    }
    check(fido_dev_open(device.get(), path->c_str()));
    if (!fido_dev_is_fido2(device.get())) {
        throw AuthenticatorError(Kind::unsupported, "not a FIDO2 key");
    }
    // A key without a sensor verifies its user only by its PIN: ask for it before the key is asked.
    if (!pin && !fido_dev_has_uv(device.get())) {
        // A PIN set on the key can be asked for; with none set, the key is usable later only if it
        // supports PINs at all.
        if (fido_dev_has_pin(device.get())) {
            throw AuthenticatorError(Kind::pinRequired);
        }
        throw AuthenticatorError(fido_dev_supports_pin(device.get()) ? Kind::pinNotSet : Kind::unsupported);
    }

    const Assert assert(fido_assert_new());
    if (!assert) {
        throw std::bad_alloc();
    }
    check(fido_assert_set_rp(assert.get(), request.relyingParty.c_str()));
    check(fido_assert_set_clientdata_hash(assert.get(), request.clientDataHash.data(),
                                          request.clientDataHash.size()));
    check(fido_assert_set_uv(assert.get(), FIDO_OPT_TRUE));

    // Declared after the device, so it is destroyed first, and its destructor waits for a callback
    // running on another thread. If the stop came earlier, the callback runs right here, finds no
    // running device and does nothing; the check below then ends the call.
    const std::stop_callback cancelOnStop(stop, [this] {
        std::lock_guard lock(mutex_);
        if (running_ != nullptr) {
            fido_dev_cancel(running_);
        }
    });
    {
        // Looked at under the lock that the stop takes: a stop either comes before the key is
        // asked and ends the call here, or finds the key and cancels it.
        std::lock_guard lock(mutex_);
        if (stop.stop_requested()) {
            throw AuthenticatorError(Kind::cancelled);
        }
        running_ = device.get();
    }
    // Blocks without the lock, or the stop callback could not get in to cancel. A null PIN leaves
    // the verification to the key's own sensor.
    const int result = fido_dev_get_assert(device.get(), assert.get(), pin ? pin->c_str() : nullptr);
    {
        // The device goes when this call returns: a stop must not reach it after that.
        std::lock_guard lock(mutex_);
        running_ = nullptr;
    }
    if (stop.stop_requested()) {
        // A key that missed the cancel still answers; the caller no longer wants it.
        throw AuthenticatorError(Kind::cancelled);
    }
    // Comes after the stop check, so that a stopped request reports `cancelled` whatever code the
    // key returned.
    check(result);

    std::vector<KeyAssertion> answers;
    for (std::size_t i = 0; i < fido_assert_count(assert.get()); ++i) {
        answers.push_back(assertionAt(assert.get(), i));
    }
    // Success with no assertion is turned into an error, which keeps the promise that the result
    // is not empty.
    if (answers.empty()) {
        throw AuthenticatorError(Kind::noCredentials);
    }
    return answers;
}

} // namespace lyrelle
