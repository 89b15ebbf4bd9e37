#pragma once

#include "Base/HashCombine.hpp"
#include "Base/Json.hpp"

#include <string>

namespace lyrelle {

// The signed-in user. Its JSON form is part of the stored credential.
struct Account {
    std::string id{};
    std::string email{};
    std::string displayName{};
    std::string role{}; // "admin" or "listener"
    bool isOwner = false;

    bool isAdmin() const { return role == "admin"; }

    // All five keys are written, and all five are required when reading.
    Json toJson() const;
    static Account fromJson(const Json& json);

    bool operator==(const Account&) const = default;
};

} // namespace lyrelle

template <> struct std::hash<lyrelle::Account> {
    std::size_t operator()(const lyrelle::Account& a) const noexcept {
        return lyrelle::HashCombine::of(a.id, a.email, a.displayName, a.role, a.isOwner);
    }
};
