#pragma once

#include "Base/Json.hpp"
#include "Base/Timestamp.hpp"

#include <string>
#include <vector>

namespace lyrelle {

// One session open on the signed-in account, as "me/sessions" lists it; every key is required.
struct SessionRow {
    std::string id{};
    // How the session was opened; read, not shown.
    std::string method{};
    std::string userAgent{};
    Timestamp lastSeenAt{};
    // The session of this computer.
    bool current = false;

    static SessionRow fromJson(const Json& value);

    bool operator==(const SessionRow&) const = default;
};

// The answer of "me/sessions": {"items": [...]}.
struct SessionsPage {
    std::vector<SessionRow> items;

    static SessionsPage fromJson(const Json& value);
};

} // namespace lyrelle
