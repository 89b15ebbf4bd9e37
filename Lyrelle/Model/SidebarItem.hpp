#pragma once

#include <QObject>
#include <QString>

namespace lyrelle {

// A section of the sidebar; `playlist` carries the playlist's id.
struct SidebarItem {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString playlistID MEMBER playlistID CONSTANT)

public:
    enum class Kind { home, albums, artists, tracks, favorites, history, downloads, admin, playlist };
    Q_ENUM(Kind)

    Kind kind = Kind::home;
    QString playlistID; // empty for every other kind

    friend bool operator==(const SidebarItem& a, const SidebarItem& b) {
        return a.kind == b.kind && (a.kind != Kind::playlist || a.playlistID == b.playlistID);
    }
};

} // namespace lyrelle
