#pragma once

#include "Library/Format.hpp"

#include <QString>
#include <cstdint>

namespace lyrelle {

// A byte count as every view writes it: the platform's file-style text.
inline QString byteCountText(std::int64_t count) {
    return QString::fromStdString(Format::bytes(count));
}

} // namespace lyrelle
