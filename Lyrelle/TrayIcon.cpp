/*
 * Connects the tray icon to the shell: a click asks it to raise a window, and menu entries are
 * performed by it. The menu is filled once at construction and again before each opening, so its
 * titles and enabled states follow the shell.
 */
#include "TrayIcon.hpp"

#include "Model/AppShell.hpp"
#include "Views/Common/Palette.hpp"
#include "Views/Common/SymbolImages.hpp"

#include <QIcon>
#include <QPixmap>

namespace lyrelle {

TrayIcon::TrayIcon(AppShell& shell, QObject* parent) : QObject(parent), shell_(shell) {
    // The bundled icon: a desktop's icon theme may have none for a player.
    icon_.setIcon(
        QIcon(QPixmap::fromImage(symbolImage(QStringLiteral("app.icon"), Palette::shared().accent, 64))));
    icon_.setToolTip(QStringLiteral("Lyrelle"));
    icon_.setContextMenu(&menu_);
    connect(&menu_, &QMenu::aboutToShow, this, &TrayIcon::rebuildMenu);
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click raises; other activation reasons, such as the context menu, are
        // ignored.
        if (reason == QSystemTrayIcon::Trigger) {
            emit shell_.raiseRequested();
        }
    });
    rebuildMenu();
    icon_.show();
}

void TrayIcon::rebuildMenu() {
    // Deletes the actions the menu owns, and their connections with them, so rebuilding does not
    // pile up handlers.
    menu_.clear();
    const std::vector<DockMenuItem> items = shell_.dockMenu();
    for (const DockMenuItem& item : items) {
        if (item.isSeparator()) {
            menu_.addSeparator();
            continue;
        }
        QAction* action = menu_.addAction(item.title);
        action->setEnabled(item.enabled);
        // The action kind is captured by value because items ends with this method.
        connect(action, &QAction::triggered, this, [this, kind = item.action] { shell_.perform(kind); });
    }
    if (!items.empty()) {
        menu_.addSeparator();
    }
    // Stands for the quit item every application icon's menu carries.
    connect(menu_.addAction(QStringLiteral("Quitter")), &QAction::triggered, &shell_, &AppShell::quit);
}

} // namespace lyrelle
