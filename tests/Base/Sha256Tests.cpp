/*
 * Compares the file hash with a digest computed in memory by OpenSSL, for several sizes, and
 * checks that unreadable paths throw.
 */
#include "Base/Sha256.hpp"
#include "Support/TempDir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <system_error>

namespace lyrelle {
namespace {

std::string digestInMemory(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string text;
    for (unsigned int index = 0; index < length; ++index) {
        constexpr char hex[] = "0123456789abcdef";
        // High half first, so the byte 0xe3 becomes "e3".
        text += hex[digest[index] >> 4];
        text += hex[digest[index] & 0x0f];
    }
    return text;
}

TEST(Sha256Test, HashesWholeFilesAcrossPieceBoundaries) {
    test::TempDir folder;
    constexpr std::size_t mebibyte = 1024 * 1024;
    // Empty, tiny, exactly one mebibyte, one byte more, and almost three, so that a short last
    // piece is met as well as a full one.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{3}, mebibyte, mebibyte + 1, 3 * mebibyte - 7}) {
        std::string bytes(size, '\0');
        for (std::size_t index = 0; index < size; ++index) {
            // Without the second term the pattern would repeat every 256 bytes and whole mebibytes
            // would be alike, hiding pieces read twice or out of order.
            bytes[index] = char((index * 131 + index / 977) & 0xff);
        }
        const auto path = folder / ("f" + std::to_string(size));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is hashed.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

        const std::string digest = sha256(path);
        EXPECT_EQ(digest, digestInMemory(bytes)) << size;
        EXPECT_EQ(digest.size(), 64u);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    }
    // The published digest of empty input, a check that does not depend on the helper above.
    EXPECT_EQ(sha256(folder / "f0"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256Test, MissingOrUnreadableFileThrows) {
    test::TempDir folder;
    EXPECT_THROW(sha256(folder / "absent"), std::system_error);
    EXPECT_THROW(sha256(folder.path()), std::system_error); // a folder opens but cannot be read
}

} // namespace
} // namespace lyrelle
