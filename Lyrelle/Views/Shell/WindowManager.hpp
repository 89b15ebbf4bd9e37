#pragma once

#include "Views/Common/AppWindows.hpp"

#include <QPointer>
#include <QString>
#include <map>

class QQmlEngine;
class QQuickWindow;

namespace lyrelle {

// The application's secondary windows, one of each: the mini player ("mini") and the settings
// ("settings"), their files named by ViewAssembly. Opening one builds it the first time, in the main
// window's engine so that it reads the same model, and shows and raises it every time.
//
// Threading: main thread only. The windows belong to the engine and go with it.
class WindowManager final : public AppWindows {
    Q_OBJECT

public:
    explicit WindowManager(QQmlEngine& engine, QObject* parent = nullptr);

    void open(const QString& id) override;
    // The window of that id, once opened.
    QQuickWindow* window(const QString& id) const;

private:
    QQmlEngine& engine_;
    std::map<QString, QPointer<QQuickWindow>> windows_;
};

} // namespace lyrelle
