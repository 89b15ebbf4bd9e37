#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lyrelle {

// One change queued for the server: a row of the ops table, sent in increasing id order.
struct PendingOp {
    // Stored by its text in ops.kind.
    enum class Kind { favorite, playlistCreate, playlistRename, playlistDelete, playlistAdd, playlistSet };

    std::int64_t id = 0;
    Kind kind = Kind::favorite;
    // The operation's text fields; the keys of each kind are fixed by the playlist edits.
    std::map<std::string, std::string> payload;
    // The operation's ids, empty when it has none.
    std::vector<std::string> list;
    // Failed sends so far.
    std::int64_t attempts = 0;

    bool operator==(const PendingOp&) const = default;
};

constexpr std::string_view text(PendingOp::Kind kind) {
    using enum PendingOp::Kind;
    switch (kind) {
    case favorite:
        return "favorite";
    case playlistCreate:
        return "playlistCreate";
    case playlistRename:
        return "playlistRename";
    case playlistDelete:
        return "playlistDelete";
    case playlistAdd:
        return "playlistAdd";
    case playlistSet:
        return "playlistSet";
    }
    return {};
}

constexpr std::optional<PendingOp::Kind> pendingOpKindFromText(std::string_view stored) {
    using enum PendingOp::Kind;
    for (const PendingOp::Kind kind :
         {favorite, playlistCreate, playlistRename, playlistDelete, playlistAdd, playlistSet}) {
        if (text(kind) == stored) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace lyrelle
