#pragma once

#include <QString>
#include <QUrl>

class QQmlEngine;

namespace lyrelle {

class AppContext;

// Where the views are put together over what the application built: the one call that readies an
// engine to load them, and the addresses of their files. The application, the views' tests and the
// benchmarks go through it, so that each engine gets the same image providers and sources.
//
// Threading: main thread only.
namespace ViewAssembly {

// The main window.
QUrl mainWindow();
// The secondary window named `id` ("mini", "settings"); empty for another id.
QUrl secondaryWindow(const QString& id);

// Makes `context` the AppContext of `engine`, lets the engine import the views' module and serves
// there the symbols, shadows, now-playing backdrops and opened files' pictures. Also gives the
// context its default artwork source (the open session's files, none without one), which a test may
// replace afterwards, and clears the decoded covers when the account signs out.
void install(QQmlEngine& engine, AppContext& context);

} // namespace ViewAssembly
} // namespace lyrelle
