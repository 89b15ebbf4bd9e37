#pragma once

#include <QObject>
#include <QString>

namespace lyrelle {

// A page pushed on the main window's navigation path.
struct Route {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString id MEMBER id CONSTANT)

public:
    enum class Kind { album, artist, playlist };
    Q_ENUM(Kind)

    Kind kind = Kind::album;
    QString id;

    bool operator==(const Route&) const = default;
};

} // namespace lyrelle
