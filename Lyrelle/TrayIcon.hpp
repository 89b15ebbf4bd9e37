#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace lyrelle {

class AppShell;

// The application's icon in the desktop's tray: a click brings a window forward; its menu holds the
// player's entries (rebuilt each time it opens) and "Quitter", the quit every other path shares.
//
// Threading: main thread. `shell` must outlive the icon.
class TrayIcon final : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(AppShell& shell, QObject* parent = nullptr);

private:
    void rebuildMenu();

    AppShell& shell_;
    QMenu menu_;
    QSystemTrayIcon icon_;
};

} // namespace lyrelle
