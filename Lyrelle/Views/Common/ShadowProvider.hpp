#pragma once

#include <QImage>
#include <QQuickImageProvider>

namespace lyrelle {

// Serves soft shadows as 9-patches for `BorderImage`: `image://shadow/<blur>/<corner radius>` is a
// black rounded rectangle of that corner radius blurred by `blur` pixels, on a transparent square of
// side 2 × (2 × blur + core) + 1, whose middle pixel stretches; the core is the larger of the corner
// radius and 2 × blur, so that the blur reaches no further in than the border. A shape of any size
// gets its shadow by drawing the image 2 × blur beyond each of its edges, with 2 × blur + core as
// its border.
//
// Threading: called on the engine's image threads; holds no state.
class ShadowProvider final : public QQuickImageProvider {
public:
    ShadowProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The 9-patch for those figures (both at least 0).
    static QImage shadow(int blur, int cornerRadius);
    static int core(int blur, int cornerRadius);
};

} // namespace lyrelle
