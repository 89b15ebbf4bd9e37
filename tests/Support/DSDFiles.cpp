/*
 * Generates DSD test files, in the DSF and DFF containers, from a function giving the signal level
 * per channel and sample. A modulator first turns the levels into one-bit samples packed in bytes;
 * each container function then computes its chunk sizes up front and writes headers and data in
 * one forward pass. The two formats differ in byte order, bit order, channel interleaving and in
 * whether a chunk's size counts its own header, so their size formulas are not interchangeable.
 */
#include "Support/DSDFiles.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace lyrelle::test {
namespace {

// Per channel, the bytes of the modulated signal, eight samples each, the first sample in the bit
// that the file's order names first.
std::vector<std::vector<std::uint8_t>> modulate(int channels, std::int64_t bits, const DSDLevel& level,
                                                bool leastSignificantFirst) {
    if (bits % 8 != 0) {
        throw std::logic_error("DSD fixtures hold whole bytes per channel");
    }
    std::vector<std::vector<std::uint8_t>> bytes(static_cast<std::size_t>(channels),
                                                 std::vector<std::uint8_t>(std::size_t(bits / 8)));
    // The modulator's state is local to each channel, so channels do not influence one another.
    for (int c = 0; c < channels; ++c) {
        double first = 0;
        double second = 0;
        double out = 0;
        auto& channel = bytes[std::size_t(c)];
        for (std::int64_t i = 0; i < bits; ++i) {
            // A second-order sigma-delta loop: the difference between input and last output is
            // summed twice, and the sign of the result is the next bit. The share of ones thus
            // follows the level. A constant level of 0 gives 1, 0, 0, 1 repeated, so half the bits
            // are ones.
            first += level(c, i) - out;
            second += first - out;
            out = second >= 0 ? 1.0 : -1.0;
            if (out > 0) {
                const int bit = int(i % 8);
                // Sample 9 falls in byte 1 at position 1: that sets 0x02 with the least
                // significant bit first and 0x40 otherwise. Zero bits need no write because the
                // bytes start cleared.
                channel[std::size_t(i / 8)] |= std::uint8_t(1u << (leastSignificantFirst ? bit : 7 - bit));
            }
        }
    }
    return bytes;
}

class Writer {
public:
    explicit Writer(const std::filesystem::path& path) : out_(path, std::ios::binary) {}
    void text(std::string_view fourCC) { out_.write(fourCC.data(), std::streamsize(fourCC.size())); }
    // Writes the lowest `size` bytes of the value, least significant first: 28 in 8 bytes becomes
    // 1C followed by seven zero bytes.
    void little(std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            out_.put(char(value >> (8 * i)));
        }
    }
    void big(std::uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i) {
            out_.put(char(value >> (8 * i)));
        }
    }
    void bytes(const std::uint8_t* data, std::size_t size) {
        out_.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // Stream errors persist, so this one check after closing covers a failed open, any failed
    // write and the last flush.
    void finish(const std::filesystem::path& path) {
        out_.close();
        if (!out_) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }

private:
    std::ofstream out_;
};

} // namespace

void writeDSF(const std::filesystem::path& path, int bitRate, int channels, std::int64_t bits,
              const DSDLevel& level) {
    constexpr std::size_t blockSize = 4096;
    auto bytes = modulate(channels, bits, level, true);
    // Rounds up, so 4097 bytes per channel take 2 blocks. Reading bytes[0] requires at least one
    // channel.
    const std::size_t blocks = (bytes[0].size() + blockSize - 1) / blockSize;
    for (auto& channel : bytes) {
        const std::size_t used = channel.size();
        channel.resize(blocks * blockSize, 0);
        // The padding byte 0x69 has four ones in eight bits and so averages to zero, whereas zero
        // bytes would mean a full negative level.
        std::fill(channel.begin() + std::ptrdiff_t(used), channel.end(), std::uint8_t(0x69)); // silence
    }
    // Sizes here include the 12 bytes of chunk id and size field. One block in stereo gives 12 + 2
    // * 4096 = 8204, and a file of 28 + 52 + 8204 = 8284 bytes.
    const std::uint64_t dataSize = 12 + blocks * blockSize * std::size_t(channels);
    const std::uint64_t fileSize = 28 + 52 + dataSize;

    Writer out(path);
    out.text("DSD ");
    out.little(28, 8);
    out.little(fileSize, 8);
    out.little(0, 8); // no metadata chunk
    out.text("fmt ");
    out.little(52, 8);
    out.little(1, 4);                     // format version
    out.little(0, 4);                     // raw DSD
    out.little(channels == 2 ? 2 : 1, 4); // channel type: stereo or mono
    out.little(std::uint64_t(channels), 4);
    out.little(std::uint64_t(bitRate), 4);
    out.little(1, 4);                   // bits per sample: least significant bit first
    // Counts the real samples without the padding, which lets a reader find where the signal ends
    // inside the last block.
    out.little(std::uint64_t(bits), 8); // samples per channel
    out.little(blockSize, 4);
    out.little(0, 4);
    out.text("data");
    out.little(dataSize, 8);
    // Channels alternate by whole blocks: block 0 of each channel, then block 1 of each.
    for (std::size_t block = 0; block < blocks; ++block) {
        for (const auto& channel : bytes) {
            out.bytes(channel.data() + block * blockSize, blockSize);
        }
    }
    out.finish(path);
}

void writeDFF(const std::filesystem::path& path, int bitRate, int channels, std::int64_t bits,
              const DSDLevel& level) {
    const auto bytes = modulate(channels, bits, level, false);
    constexpr std::string_view compression = "not compressed";
    // A chunk of odd size is followed by a pad byte that its size does not count.
    const std::uint64_t compressionSize = 4 + 1 + compression.size();
    // The text has 14 characters, so the size is 4 + 1 + 14 = 19, which is odd and needs one pad
    // byte. The pad is left out of this chunk's own size but counted in the enclosing ones.
    const std::uint64_t compressionPad = compressionSize % 2;
    const std::uint64_t channelsSize = 2 + 4 * std::uint64_t(channels);
    // Each nested chunk adds its 12 header bytes to the parent, but no chunk counts its own. In
    // stereo this is 4 + 16 + 22 + 32 = 74, which makes the form size 118 plus the sample data.
    const std::uint64_t propertiesSize =
        4 + (12 + 4) + (12 + channelsSize) + (12 + compressionSize + compressionPad);
    const std::uint64_t dataSize = bytes[0].size() * std::size_t(channels);
    const std::uint64_t formSize = 4 + (12 + 4) + (12 + propertiesSize) + (12 + dataSize);

    Writer out(path);
    out.text("FRM8");
    out.big(formSize, 8);
    out.text("DSD ");
    out.text("FVER");
    out.big(4, 8);
    out.big(0x01050000, 4);
    out.text("PROP");
    out.big(propertiesSize, 8);
    out.text("SND ");
    out.text("FS  ");
    out.big(4, 8);
    out.big(std::uint64_t(bitRate), 4);
    out.text("CHNL");
    out.big(channelsSize, 8);
    out.big(std::uint64_t(channels), 2);
    for (int c = 0; c < channels; ++c) {
        out.text(channels == 2 ? (c == 0 ? "SLFT" : "SRGT") : "C   ");
    }
    out.text("CMPR");
    out.big(compressionSize, 8);
    out.text("DSD ");
    out.big(compression.size(), 1);
    out.text(compression);
    // With no pad needed, the size is 0 and nothing is written.
    out.big(0, int(compressionPad));
    out.text("DSD ");
    out.big(dataSize, 8);
    // Here the channels alternate byte by byte, eight samples at a time, with no blocks and no
    // padding.
    for (std::size_t i = 0; i < bytes[0].size(); ++i) {
        for (const auto& channel : bytes) {
            out.bytes(&channel[i], 1);
        }
    }
    out.finish(path);
}

} // namespace lyrelle::test
