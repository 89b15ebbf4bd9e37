#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace lyrelle {

// A point in time as seconds since 1970-01-01T00:00:00Z, the form the database and the wire use.
struct Timestamp {
    double secondsSince1970 = 0;

    // Seconds between 1970-01-01 and 2001-01-01, the epoch of the stored credential's expiry.
    static constexpr double referenceDateOffset = 978307200;

    static Timestamp now();
    static Timestamp fromSecondsSinceReferenceDate(double seconds) {
        return Timestamp{seconds + referenceDateOffset};
    }
    double secondsSinceReferenceDate() const { return secondsSince1970 - referenceDateOffset; }

    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC, milliseconds rounded half away from zero; every timestamp
// the application writes as text has this form.
std::string iso(Timestamp time);

// An ISO 8601 internet date-time with or without a fraction, ending in Z or ±HH:MM; none otherwise.
std::optional<Timestamp> parseISO(std::string_view text);

} // namespace lyrelle
