/*
 * Computes SHA-256 through OpenSSL's EVP functions, in one call for bytes in memory and by init,
 * repeated update and final for a file. A failing digest step throws std::runtime_error, unlike
 * open and read failures, which carry errno.
 */
#include "Base/Sha256.hpp"

#include "Base/FileDescriptor.hpp"
#include "Base/SystemError.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace lyrelle {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

constexpr std::size_t pieceBytes = 1024 * 1024;

// The EVP digest calls return 1 for success, so any other value throws.
void check(int result) {
    if (result != 1) {
        throw std::runtime_error("sha256: the digest failed");
    }
}

} // namespace

std::string sha256(const std::filesystem::path& file) {
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        throwLastError("sha256: cannot open the file");
    }
    const std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context) {
        throw std::bad_alloc();
    }
    check(EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr));

    std::vector<unsigned char> buffer(pieceBytes);
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            // A signal interrupted the read before any bytes arrived, so the same read is tried
            // again.
            if (errno == EINTR) {
                continue;
            }
            throwLastError("sha256: cannot read the file");
        }
        // Zero means end of file; an empty file gets here without an update and yields the digest
        // of no bytes.
        if (got == 0) {
            break;
        }
        // Only the bytes just read are hashed, because a short read leaves older data in the rest
        // of the buffer.
        check(EVP_DigestUpdate(context.get(), buffer.data(), std::size_t(got)));
    }

    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestLength = 0;
    check(EVP_DigestFinal_ex(context.get(), digest.data(), &digestLength));

    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digestLength * 2);
    for (unsigned int index = 0; index < digestLength; ++index) {
        // The high half comes first: byte 0xa7 gives "a7".
        text += hexDigits[digest[index] >> 4];
        text += hexDigits[digest[index] & 0x0f];
    }
    return text;
}

std::array<std::uint8_t, 32> sha256Digest(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    check(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr));
    return digest;
}

} // namespace lyrelle
