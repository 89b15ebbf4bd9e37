#pragma once

#include <QQuickImageProvider>

namespace lyrelle {

// Serves the backdrops made so far: `image://backdrop/<key>` is the shared BackdropCache's image
// under the percent-encoded `key`. It only looks them up, so the panel may load it synchronously
// and show a cover blurred before on its first frame; the making happens in BackdropSourceVM.
//
// Threading: called on the engine's image threads or the main thread; holds no state.
class BackdropProvider final : public QQuickImageProvider {
public:
    BackdropProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace lyrelle
