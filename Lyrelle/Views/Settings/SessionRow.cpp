/*
 * Builds session rows, and the page that holds them, from decoded JSON. Every field is read
 * through json::required under its own key, with no default given for any of them.
 */
#include "Views/Settings/SessionRow.hpp"

namespace lyrelle {

SessionRow SessionRow::fromJson(const Json& value) {
    return SessionRow{
        .id = json::required<std::string>(value, "id"),
        .method = json::required<std::string>(value, "method"),
        .userAgent = json::required<std::string>(value, "userAgent"),
        .lastSeenAt = json::required<Timestamp>(value, "lastSeenAt"),
        .current = json::required<bool>(value, "current"),
    };
}

SessionsPage SessionsPage::fromJson(const Json& value) {
    return SessionsPage{.items = json::required<std::vector<SessionRow>>(value, "items")};
}

} // namespace lyrelle
