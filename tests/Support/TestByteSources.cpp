#include "Support/TestByteSources.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace lyrelle::test {

std::int64_t MemorySource::read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) {
    if (count < 1 || offset < 0 || offset >= length()) {
        return 0;
    }
    const std::int64_t n = std::min(count, length() - offset);
    std::memcpy(buffer, bytes_.data() + offset, std::size_t(n));
    return n;
}

std::int64_t ProbeSource::read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) {
    ++reads_;
    if (error_ && offset + count > failFrom_) {
        std::rethrow_exception(error_);
    }
    const std::int64_t got = base_->read(offset, buffer, count);
    bytesRead_ += got;
    return got;
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace lyrelle::test
