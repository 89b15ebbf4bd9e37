#pragma once

#include "Base/Error.hpp"

#include <cstdint>
#include <string>

namespace lyrelle {

// Why the decoder failed. The payloads are the decoding library's status codes (negative AVERROR
// values). Two errors are equal when case and payload are equal.
class DecoderError : public Error {
public:
    enum class Case {
        cannotOpen,        // the container or its codec could not be opened
        readFailed,        // decoding failed other than at the end of the file
        seekFailed,        // repositioning failed
        unsupportedFormat, // no usable sample rate or channel count
    };

    static DecoderError cannotOpen(std::int32_t status) { return DecoderError(Case::cannotOpen, status); }
    static DecoderError readFailed(std::int32_t status) { return DecoderError(Case::readFailed, status); }
    static DecoderError seekFailed(std::int32_t status) { return DecoderError(Case::seekFailed, status); }
    static DecoderError unsupportedFormat() { return DecoderError(Case::unsupportedFormat, 0); }

    Case errorCase() const { return case_; }
    std::int32_t status() const { return status_; }
    std::string localizedDescription() const override;

    friend bool operator==(const DecoderError& a, const DecoderError& b) {
        return a.case_ == b.case_ && a.status_ == b.status_;
    }

private:
    DecoderError(Case errorCase, std::int32_t status);

    Case case_;
    std::int32_t status_;
};

} // namespace lyrelle
