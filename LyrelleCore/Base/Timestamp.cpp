/*
 * Converts between seconds since 1970 and ISO 8601 text. Writing rounds to milliseconds, splits
 * them into days and second of day, and turns the days into a calendar date; parsing moves one
 * position through the text, checks each field as it is read, and turns the date back into days.
 * Both directions rest on a calendar whose years start in March, and both work in UTC once an
 * offset has been subtracted.
 */
#include "Base/Timestamp.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace lyrelle {
namespace {

constexpr std::int64_t secondsPerDay = 86400;
// Years 0001 to 9999: the range an ISO 8601 date-time can write with four digits.
constexpr std::int64_t earliestMilliseconds = -62135596800000;
constexpr std::int64_t latestMilliseconds = 253402300799999;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps the other months' offsets fixed.
    year -= month <= 2;
    // Rounds down for negative years too: year -1 gives (-1 - 399) / 400 = -1, whereas plain
    // division would give 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01.
    // For 1970-01-01 the era is 4 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil, going from era to year, then to day of year and month.
constexpr CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out before dividing by 365. On an era's last day, 146096 - 100 + 4 - 1 =
    // 145999 gives year 399, not 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

constexpr bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; parseISO checks that before calling.
constexpr unsigned daysInMonth(std::int64_t year, unsigned month) {
    constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Reads exactly `count` ASCII digits at `position`, advancing it.
std::optional<unsigned> readDigits(std::string_view text, std::size_t& position, std::size_t count) {
    if (position + count > text.size()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    position += count;
    return value;
}

// A mismatch leaves the position alone, so the caller can try another character there.
bool expect(std::string_view text, std::size_t& position, char c) {
    if (position < text.size() && text[position] == c) {
        ++position;
        return true;
    }
    return false;
}

} // namespace

Timestamp Timestamp::now() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Timestamp{std::chrono::duration<double>(sinceEpoch).count()};
}

std::string iso(Timestamp time) {
    const double scaled = time.secondsSince1970 * 1000;
    // Stays 0 for NaN and infinities, which are therefore written as the epoch.
    std::int64_t ms = 0;
    if (std::isfinite(scaled)) {
        // Clamp before converting: a double beyond the integer range makes the conversion undefined.
        const double clamped = std::clamp(scaled, static_cast<double>(earliestMilliseconds),
                                          static_cast<double>(latestMilliseconds));
        ms = std::llround(clamped);
    }
    // Rounds down so that the fraction is never negative: -1 ms gives second -1 and fraction 999,
    // then day -1 and second of day 86399, written 1969-12-31T23:59:59.999Z.
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const auto fraction = static_cast<int>(ms - seconds * 1000);
    const std::int64_t days =
        seconds >= 0 ? seconds / secondsPerDay : -((-seconds + secondsPerDay - 1) / secondsPerDay);
    const auto secondOfDay = static_cast<int>(seconds - days * secondsPerDay);
    const CivilDate date = civilFromDays(days);

    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year),
                  date.month, date.day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60,
                  fraction);
    return buffer;
}

std::optional<Timestamp> parseISO(std::string_view text) {
    std::size_t p = 0;
    const auto year = readDigits(text, p, 4);
    if (!year || !expect(text, p, '-')) {
        return std::nullopt;
    }
    const auto month = readDigits(text, p, 2);
    if (!month || *month < 1 || *month > 12 || !expect(text, p, '-')) {
        return std::nullopt;
    }
    const auto day = readDigits(text, p, 2);
    // Needs the year and month already read: 2023-02-29 is refused, 2024-02-29 accepted.
    if (!day || *day < 1 || *day > daysInMonth(*year, *month) || !expect(text, p, 'T')) {
        return std::nullopt;
    }
    const auto hour = readDigits(text, p, 2);
    if (!hour || *hour > 23 || !expect(text, p, ':')) {
        return std::nullopt;
    }
    const auto minute = readDigits(text, p, 2);
    if (!minute || *minute > 59 || !expect(text, p, ':')) {
        return std::nullopt;
    }
    const auto second = readDigits(text, p, 2);
    if (!second || *second > 59) {
        return std::nullopt;
    }

    // Takes one to nine digits. A tenth stays unread and then fails the zone check below, so the
    // whole text is refused.
    double fraction = 0;
    if (expect(text, p, '.')) {
        double scale = 0.1;
        const std::size_t start = p;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9' && p - start < 9) {
            fraction += (text[p] - '0') * scale;
            scale /= 10;
            ++p;
        }
        if (p == start) {
            return std::nullopt;
        }
    }

    std::int64_t offsetSeconds = 0;
    if (expect(text, p, 'Z')) {
        // UTC
    } else if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        const int sign = text[p++] == '-' ? -1 : 1;
        const auto offsetHours = readDigits(text, p, 2);
        if (!offsetHours || *offsetHours > 23 || !expect(text, p, ':')) {
            return std::nullopt;
        }
        const auto offsetMinutes = readDigits(text, p, 2);
        if (!offsetMinutes || *offsetMinutes > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes alike: -03:30 gives -12600.
        offsetSeconds = sign * static_cast<std::int64_t>(*offsetHours * 3600 + *offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    if (p != text.size()) {
        return std::nullopt;
    }

    // Subtracting the offset turns local time into UTC: 12:00:00+02:00 becomes 10:00:00Z.
    const std::int64_t seconds = daysFromCivil(*year, *month, *day) * secondsPerDay + *hour * 3600 +
                                 *minute * 60 + *second - offsetSeconds;
    return Timestamp{static_cast<double>(seconds) + fraction};
}

} // namespace lyrelle
