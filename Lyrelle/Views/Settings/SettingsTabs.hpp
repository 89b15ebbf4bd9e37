#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <span>

namespace lyrelle {

// The settings window's tabs, in their order: each tab's title, its symbol and its page.
//
// Threading: main thread only.
class SettingsTabs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)

public:
    struct Tab {
        const char* title;
        const char* symbol;
        // The page's file in the QML module.
        const char* page;
    };

    using QObject::QObject;

    static std::span<const Tab> table();
    // One map per tab: "title", "symbol" and "page", the page's component.
    static QVariantList tabs();
};

} // namespace lyrelle
