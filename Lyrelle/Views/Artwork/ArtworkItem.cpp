#include "Views/Artwork/ArtworkItem.hpp"

#include "Model/AppModel.hpp"
#include "Model/ExternalArtwork.hpp"
#include "Model/MainThread.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Views/Artwork/ArtworkLoader.hpp"
#include "Views/Artwork/ArtworkMemoryCache.hpp"
#include "Views/Artwork/ArtworkRendering.hpp"
#include "Views/Common/AppContext.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThreadPool>

namespace lyrelle {

namespace {

// Owned by the application, so that its threads end before the process does.
QThreadPool* applicationPool(int threads) {
    auto* made = new QThreadPool(QCoreApplication::instance());
    made->setMaxThreadCount(threads);
    return made;
}

} // namespace

QThreadPool& ArtworkItem::workers() {
    // As many decodes and fetches at once as the artwork store fetches.
    static QThreadPool* pool = applicationPool(int(ArtworkStore::fetchWorkers));
    return *pool;
}

QThreadPool& ArtworkItem::renderers() {
    // A rendering takes a tenth of a millisecond: two threads keep up with any flick.
    static QThreadPool* pool = applicationPool(2);
    return *pool;
}

ArtworkItem::ArtworkItem(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

ArtworkItem::~ArtworkItem() {
    renderStop_.request_stop();
}

void ArtworkItem::componentComplete() {
    QQuickItem::componentComplete();
    QQmlEngine* engine = qmlEngine(this);
    if (AppContext* context = engine ? AppContext::create(engine, nullptr) : nullptr) {
        loader_ = std::make_unique<ArtworkLoader>(ArtworkLoader::Sources{
            .external = context->app()->externalArtwork(),
            .files = [context = QPointer<AppContext>(context)]() -> std::shared_ptr<ArtworkFiles> {
                return context ? context->artworkFiles() : nullptr;
            },
            .cache = ArtworkMemoryCache::shared(),
            .pool = workers(),
        });
        connect(loader_.get(), &ArtworkLoader::imageChanged, this, [this] {
            render();
            emit hasImageChanged();
        });
        reload();
    }
    // An image found at once is rendering already.
    if (!hasImage()) {
        render();
    }
}

void ArtworkItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    const bool densityMayChange =
        (change == ItemSceneChange && value.window) || change == ItemDevicePixelRatioHasChanged;
    if (!densityMayChange) {
        return;
    }
    // A screen of another pixel density needs a picture and a rendering of its own; a picture found
    // at once renders as it shows.
    const std::stop_source before = renderStop_;
    reload();
    if (renderStop_ == before && !rendering_.isNull() && rendering_.devicePixelRatio() != shape().ratio) {
        render();
    }
}

void ArtworkItem::reload() {
    if (loader_) {
        loader_->load(artworkID_, externalKey_, pointSize_, shape().ratio);
    }
}

bool ArtworkItem::hasImage() const {
    return loader_ && !loader_->image().isNull();
}

ArtworkShape ArtworkItem::shape() const {
    return ArtworkShape::make(pointSize_, cornerRadius_, roundedCorners_,
                              window() ? window()->effectiveDevicePixelRatio() : 1.0);
}

void ArtworkItem::render() {
    if (!isComponentComplete()) {
        return;
    }
    renderStop_.request_stop();
    renderStop_ = std::stop_source();
    if (!(pointSize_ > 0)) {
        show(QImage());
        return;
    }
    if (!hasImage()) {
        show(renderPlaceholder(shape(), symbol_));
        return;
    }
    // A new view whose image is known at once shows it in its first frame, as a view with an image
    // already does until its new rendering is ready.
    if (rendering_.isNull()) {
        show(renderArtwork(loader_->image(), shape()));
        return;
    }
    renderers().start([picture = loader_->image(), shape = shape(), stop = renderStop_.get_token(),
                       guard = QPointer<ArtworkItem>(this)] {
        if (stop.stop_requested()) {
            return;
        }
        postToMain(guard, [stop, rendering = renderArtwork(picture, shape)](ArtworkItem& item) {
            if (!stop.stop_requested()) {
                item.show(rendering);
            }
        });
    });
}

void ArtworkItem::show(const QImage& rendering) {
    rendering_ = rendering;
    renderingChanged_ = true;
    update();
}

QSGNode* ArtworkItem::updatePaintNode(QSGNode* node, UpdatePaintNodeData*) {
    if (rendering_.isNull()) {
        delete node;
        return nullptr;
    }
    auto* image = static_cast<QSGImageNode*>(node);
    if (!image) {
        image = window()->createImageNode();
        renderingChanged_ = true;
    }
    if (renderingChanged_) {
        // Qt versions differ on whether replacing an owned texture deletes it: swapped unowned, the
        // old one goes here, the new one with the node.
        const std::unique_ptr<QSGTexture> previous(image->ownsTexture() ? image->texture() : nullptr);
        image->setOwnsTexture(false);
        image->setTexture(window()->createTextureFromImage(rendering_));
        image->setOwnsTexture(true);
        image->setSourceRect(QRectF(QPointF(), rendering_.size()));
        renderingChanged_ = false;
    }
    // Pixel for pixel, centred: a rendering for an earlier size shows as it was until the next.
    const QSizeF side = rendering_.deviceIndependentSize();
    image->setRect(QRectF(QPointF((width() - side.width()) / 2, (height() - side.height()) / 2), side));
    return image;
}

void ArtworkItem::setArtworkID(const QString& artworkID) {
    if (artworkID == artworkID_) {
        return;
    }
    artworkID_ = artworkID;
    emit artworkIDChanged();
    reload();
}

void ArtworkItem::setPointSize(double points) {
    if (points == pointSize_) {
        return;
    }
    pointSize_ = points;
    setImplicitSize(points, points);
    emit pointSizeChanged();
    // A picture found at once for the new size renders as it shows: the size then needs no
    // rendering of its own.
    const std::stop_source before = renderStop_;
    reload();
    if (renderStop_ == before) {
        render();
    }
}

void ArtworkItem::setCornerRadius(double radius) {
    if (radius == cornerRadius_) {
        return;
    }
    cornerRadius_ = radius;
    emit cornerRadiusChanged();
    render();
}

void ArtworkItem::setExternalKey(const QString& key) {
    if (key == externalKey_) {
        return;
    }
    externalKey_ = key;
    emit externalKeyChanged();
    reload();
}

void ArtworkItem::setSymbol(const QString& symbol) {
    if (symbol == symbol_) {
        return;
    }
    symbol_ = symbol;
    emit symbolChanged();
    if (!hasImage()) {
        render();
    }
}

void ArtworkItem::setRoundedCorners(Corners corners) {
    if (corners == roundedCorners_) {
        return;
    }
    roundedCorners_ = corners;
    emit roundedCornersChanged();
    render();
}

} // namespace lyrelle
