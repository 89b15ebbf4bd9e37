#pragma once

#include <QQuickImageProvider>
#include <QString>

namespace lyrelle {

// Serves the bundled symbols as `image://symbol/<name>?color=<hex digits: rrggbb or aarrggbb>`: the SVG drawn
// at the requested size (16 × 16 when none) in one colour (black when none). Unknown names give a null image
// and a warning.
//
// Threading: called on the engine's image threads; holds no state.
class SymbolProvider final : public QQuickImageProvider {
public:
    SymbolProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // Whether a symbol of that name is bundled.
    static bool has(const QString& name);
};

} // namespace lyrelle
