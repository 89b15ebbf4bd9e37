/*
 * Turns durations, sizes, rates and codec names into French display text. The numbers are written
 * with std::to_chars, and the comma and the special spaces are added by hand, so no locale takes
 * part. quality, isLossless and isHiRes first ask codecName for the display name and decide on
 * that, so changing a name there also changes which tracks count as lossless.
 */
#include "Library/Format.hpp"

#include "Base/AsciiCase.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <vector>

namespace lyrelle::Format {
namespace {

constexpr std::string_view noBreakSpace = "\u00A0";
constexpr std::string_view narrowNoBreakSpace = "\u202F"; // the French digit-group separator

// Pads with zeros on the left up to minimumDigits: 5 with 2 gives 05, while 125 stays whole. The
// buffer has room for the 20 characters of the longest 64-bit value, sign included.
void appendInteger(std::string& out, std::int64_t value, int minimumDigits = 1) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, minimumDigits - (end - buffer))), '0');
    out.append(buffer, end);
}

constexpr std::int64_t powerOfTen(int exponent) {
    std::int64_t value = 1;
    for (int i = 0; i < exponent; ++i) {
        value *= 10;
    }
    return value;
}

std::string integerText(std::int64_t value) {
    std::string text;
    appendInteger(text, value);
    return text;
}

// Digits of a non-negative integer in groups of three, as French writes them.
std::string groupedDigits(std::int64_t value) {
    const std::string digits = integerText(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // For 1234567 the separator goes before indexes 1 and 4, where 6 and 3 digits remain.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += narrowNoBreakSpace;
        }
        grouped += digits[i];
    }
    return grouped;
}

std::string kilohertz(std::int64_t hertz) {
    const double k = static_cast<double>(hertz) / 1000;
    char buffer[64];
    // 44100 becomes 44.1 and keeps one decimal; 48000 is whole and prints none. to_chars writes a
    // point under any locale, hence the swap for a comma below.
    const bool whole = std::round(k) == k;
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, k, std::chars_format::fixed, whole ? 0 : 1).ptr;
    std::string text(buffer, end);
    std::replace(text.begin(), text.end(), '.', ',');
    return text + " kHz";
}

bool isLosslessName(std::string_view name) {
    return name == "FLAC" || name == "ALAC" || name == "WAV" || name == "AIFF";
}

} // namespace

std::string duration(double seconds) {
    if (!std::isfinite(seconds)) {
        return "\u2013:\u2013\u2013";
    }
    // Clamped before converting: a negative or huge double would make the conversion undefined.
    constexpr double largest = 9007199254740992.0; // 2^53, where doubles stop being exact integers
    const auto s = static_cast<std::int64_t>(std::clamp(std::floor(seconds), 0.0, largest));
    std::string text;
    if (s < 3600) {
        appendInteger(text, s / 60);
    } else {
        appendInteger(text, s / 3600);
        text += ':';
        // The minutes are padded only when an hour stands before them: 3661 reads 1:01:01, but 61
        // reads 1:01.
        appendInteger(text, s % 3600 / 60, 2);
    }
    text += ':';
    appendInteger(text, s % 60, 2);
    return text;
}

std::string duration(std::chrono::milliseconds length) {
    return duration(static_cast<double>(length.count()) / 1000);
}

std::string longDuration(std::int64_t milliseconds) {
    if (milliseconds < 3'600'000) {
        return integerText(std::max<std::int64_t>(milliseconds / 60'000, 1)) + " min";
    }
    // Both parts are cut, not rounded: 5399999 ms reads 1 h 29 min.
    return integerText(milliseconds / 3'600'000) + " h " + integerText(milliseconds / 60'000 % 60) + " min";
}

std::string bytes(std::int64_t count) {
    if (count <= 0) {
        return "Zéro Ko";
    }
    struct Unit {
        std::string_view name;
        int exponent; // of 10
        int decimals;
    };
    constexpr std::array<Unit, 4> units{{{"Ko", 3, 0}, {"Mo", 6, 1}, {"Go", 9, 2}, {"To", 12, 2}}};
    // The count in hundredths, tenths or units of `unit`, rounded half up without adding to
    // `count`, which may sit near the top of its range.
    const auto scaledTo = [count](const Unit& unit) {
        // For Mo the divisor is 100000, so 1250000 gives 12 with 50000 left; twice that reaches
        // the divisor, and 13 tenths read 1,3 Mo.
        const std::int64_t divisor = powerOfTen(unit.exponent - unit.decimals);
        return count / divisor + (count % divisor * 2 >= divisor ? 1 : 0);
    };
    std::size_t chosen = 0;
    std::int64_t scaled = scaledTo(units[0]);
    // The test is on the rounded figure: 999500 rounds to 1000 Ko, so it moves on and reads 1 Mo.
    // Each unit is scaled afresh from the count, so roundings do not add up.
    while (chosen + 1 < units.size() && scaled >= 1000 * powerOfTen(units[chosen].decimals)) {
        scaled = scaledTo(units[++chosen]);
    }
    const Unit& unit = units[chosen];
    scaled = std::max<std::int64_t>(scaled, 1); // a non-empty file never reads as zero

    const std::int64_t scale = powerOfTen(unit.decimals);
    std::int64_t fraction = scaled % scale;
    int fractionDigits = unit.decimals;
    // 1050000000 is 105 hundredths of a Go: the fraction 5 keeps its two digits and is padded back
    // to 05. With 150 hundredths, 50 shrinks to 5 and reads 1,5.
    while (fractionDigits > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --fractionDigits;
    }
    std::string text = groupedDigits(scaled / scale);
    if (fractionDigits > 0) {
        text += ',';
        appendInteger(text, fraction, fractionDigits);
    }
    return text + std::string(noBreakSpace) + std::string(unit.name);
}

std::string codecName(std::string_view codec, std::string_view container) {
    const std::string lower = asciiLowercased(codec);
    if (lower == "flac") {
        return "FLAC";
    }
    if (lower == "alac") {
        return "ALAC";
    }
    if (lower == "mp3") {
        return "MP3";
    }
    if (lower == "aac") {
        return "AAC";
    }
    if (lower == "vorbis") {
        return "Vorbis";
    }
    if (lower == "opus") {
        return "Opus";
    }
    // A prefix test, so names such as pcm_s16le match. The container alone tells AIFF from WAV,
    // and one without "aif" gives WAV.
    if (lower.starts_with("pcm")) {
        return asciiLowercased(container).find("aif") != std::string::npos ? "AIFF" : "WAV";
    }
    if (lower.starts_with("dsd")) {
        return "DSD";
    }
    std::string upper;
    // The root locale keeps the result the same everywhere; Turkish rules would give i a dotted
    // capital.
    icu::UnicodeString::fromUTF8(icu::StringPiece(codec.data(), static_cast<int32_t>(codec.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(upper);
    return upper;
}

std::string sampleRate(std::int64_t hertz) {
    return kilohertz(hertz);
}

bool isLossless(const Track& track) {
    return isLosslessName(codecName(track.codec, track.container));
}

bool isHiRes(const Track& track) {
    // A missing depth or rate does not count as high, and neither does exactly 16 bits at 48000
    // Hz.
    return isLossless(track) &&
           ((track.bitDepth && *track.bitDepth > 16) || (track.sampleRate && *track.sampleRate > 48000));
}

std::string quality(const Track& track) {
    std::string name = codecName(track.codec, track.container);
    std::vector<std::string> parts;
    if (isLosslessName(name)) {
        if (track.bitDepth && *track.bitDepth >= 1) {
            parts.push_back(integerText(*track.bitDepth) + " bits");
        }
        if (track.sampleRate) {
            parts.push_back(kilohertz(*track.sampleRate));
        }
    } else if (track.bitrate && *track.bitrate >= 1) {
        // Any codec outside the lossless four comes here, DSD included; without a bitrate of at
        // least 1 it falls back to the sample rate.
        parts.push_back(integerText(std::llround(static_cast<double>(*track.bitrate) / 1000)) + " kb/s");
    } else if (track.sampleRate) {
        parts.push_back(kilohertz(*track.sampleRate));
    }
    if (parts.empty()) {
        return name;
    }
    std::string line = name + " \u00B7 ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        line += (i > 0 ? " / " : "") + parts[i];
    }
    return line;
}

} // namespace lyrelle::Format
