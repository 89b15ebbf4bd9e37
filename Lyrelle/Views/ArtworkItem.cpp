/*
 * Draws a square artwork picture, or a gradient with a symbol while there is none, rounded at the
 * chosen corners and edged with a hairline. Once the QML properties are set, componentComplete
 * builds a loader; from then on a change of id, external key or size asks it for a picture, and
 * its imageChanged signal brings a repaint. Each paint fills the square first, then cuts it with a
 * mask and lays the border over it, both taken from a shared table of drawn edges.
 */
#include "Views/ArtworkItem.hpp"

#include "Model/AppModel.hpp"
#include "Model/ExternalArtwork.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Views/AppContext.hpp"
#include "Views/ArtworkLoader.hpp"
#include "Views/ArtworkMemoryCache.hpp"
#include "Views/Palette.hpp"
#include "Views/SymbolImages.hpp"

#include <QCoreApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThreadPool>
#include <cmath>
#include <functional>

namespace lyrelle {

namespace {

const Palette& palette() {
    static const Palette colours;
    return colours;
}

// A square with the given corners rounded.
QPainterPath roundedSquare(const QRectF& square, double radius, ArtworkItem::Corners corners) {
    // A radius over half the side would make the arcs overlap: for a side of 40, a radius of 30 is
    // cut to 20, which with all corners rounded draws a circle.
    const double r = std::clamp(radius, 0.0, square.width() / 2);
    const double d = 2 * r;
    QPainterPath path;
    const auto rounded = [&](ArtworkItem::Corner corner) { return r > 0 && corners.testFlag(corner); };
    // The outline runs clockwise from the top left. Qt counts angles anticlockwise from three
    // o'clock, so a sweep of -90 turns each corner clockwise, and arcTo itself adds the straight
    // side leading to the arc's start.
    if (rounded(ArtworkItem::TopLeft)) {
        path.moveTo(square.left(), square.top() + r);
        path.arcTo(QRectF(square.left(), square.top(), d, d), 180, -90);
    } else {
        path.moveTo(square.topLeft());
    }
    if (rounded(ArtworkItem::TopRight)) {
        path.arcTo(QRectF(square.right() - d, square.top(), d, d), 90, -90);
    } else {
        path.lineTo(square.topRight());
    }
    if (rounded(ArtworkItem::BottomRight)) {
        path.arcTo(QRectF(square.right() - d, square.bottom() - d, d, d), 0, -90);
    } else {
        path.lineTo(square.bottomRight());
    }
    if (rounded(ArtworkItem::BottomLeft)) {
        path.arcTo(QRectF(square.left(), square.bottom() - d, d, d), 270, -90);
    } else {
        path.lineTo(square.bottomLeft());
    }
    path.closeSubpath();
    return path;
}

// The rounded square's mask and its hairline border as images at the device's pixels, drawn once per
// size, radius and corners: filling and stroking antialiased paths in every paint cost more than
// drawing the picture itself.
struct Edges {
    QImage mask;
    QImage border;
};

// The ratio is part of the key because each pixel density needs its own images: a side of 34
// points takes 34 pixels at ratio 1 and 68 at ratio 2.
const Edges& edges(double side, double radius, ArtworkItem::Corners corners, qreal ratio) {
    static QHash<QString, Edges> drawn;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(side).arg(radius).arg(int(corners)).arg(ratio);
    auto found = drawn.find(key);
    if (found != drawn.end()) {
        return *found;
    }
    // Rounded up so that a fractional side is not cut off: 33.5 points at ratio 1.5 make 50.25,
    // hence 51 pixels.
    const QSize pixels(int(std::ceil(side * ratio)), int(std::ceil(side * ratio)));
    const auto draw = [&](const std::function<void(QPainter&)>& shape) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Lets the shapes be given in points whatever the ratio.
        painter.scale(ratio, ratio);
        shape(painter);
        painter.end();
        // Set after painting, as the painter was already scaled by hand. It makes drawImage in
        // paint lay the image out at its size in points.
        image.setDevicePixelRatio(ratio);
        return image;
    };
    const QRectF square(0, 0, side, side);
    Edges made;
    made.mask =
        draw([&](QPainter& painter) { painter.fillPath(roundedSquare(square, radius, corners), Qt::black); });
    made.border = draw([&](QPainter& painter) {
        // A hairline inside the edge.
        QColor border = palette().text;
        border.setAlphaF(0.08);
        painter.setPen(QPen(border, 0.5));
        // The inset is half the pen's width, so the stroke covers the outermost half point and
        // none of it falls outside the square.
        painter.drawPath(roundedSquare(square.adjusted(0.25, 0.25, -0.25, -0.25), radius, corners));
    });
    return *drawn.insert(key, made);
}

} // namespace

// One pool shared by all items, created on first use. The application object must exist by then,
// since it becomes the pool's parent.
QThreadPool& ArtworkItem::workers() {
    // Owned by the application, so that its threads end before the process does.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool(QCoreApplication::instance());
        // As many decodes and fetches at once as the artwork store fetches.
        made->setMaxThreadCount(int(ArtworkStore::fetchWorkers));
        return made;
    }();
    return *pool;
}

ArtworkItem::ArtworkItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

ArtworkItem::~ArtworkItem() = default;

// QML calls this after the initial property values are set. Creating the loader only here means
// those first setter calls load nothing, and the reload at the end makes one request with the
// final values.
void ArtworkItem::componentComplete() {
    QQuickPaintedItem::componentComplete();
    QQmlEngine* engine = qmlEngine(this);
    AppContext* context = engine ? AppContext::create(engine, nullptr) : nullptr;
    // Without a QML engine or a context there is no loader, and the item goes on showing its
    // placeholder.
    if (!context) {
        return;
    }
    loader_ = std::make_unique<ArtworkLoader>(ArtworkLoader::Sources{
        .external = context->app()->externalArtwork(),
        .files = [context = QPointer<AppContext>(context)]() -> std::shared_ptr<ArtworkFiles> {
            return context ? context->artworkFiles() : nullptr;
        },
        .cache = ArtworkMemoryCache::shared(),
        .pool = workers(),
    });
    // The only route by which a loaded picture reaches the screen; the setters for the id and the
    // external key rely on it and do not call update themselves.
    connect(loader_.get(), &ArtworkLoader::imageChanged, this, [this] {
        update();
        emit hasImageChanged();
    });
    reload();
}

void ArtworkItem::reload() {
    if (loader_) {
        loader_->load(artworkID_, externalKey_, pointSize_);
    }
}

bool ArtworkItem::hasImage() const {
    return loader_ && !loader_->image().isNull();
}

void ArtworkItem::paint(QPainter* painter) {
    const double side = pointSize_;
    // Written as a negation so that a NaN size is turned away along with zero and negative ones.
    if (!(side > 0)) {
        return;
    }
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    if (hasImage()) {
        paintImage(*painter, loader_->image());
    } else {
        paintPlaceholder(*painter);
    }
    // The item starts each paint transparent: keeping what was drawn only inside the mask rounds it.
    const Edges& rounded =
        edges(side, cornerRadius_, roundedCorners_, window() ? window()->effectiveDevicePixelRatio() : 1.0);
    // DestinationIn multiplies what is already painted by the mask's alpha, so it must follow the
    // picture and precede the border. SourceOver is then restored for the border.
    painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter->drawImage(square.topLeft(), rounded.mask);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->drawImage(square.topLeft(), rounded.border);
}

void ArtworkItem::paintImage(QPainter& painter, const QImage& image) {
    // The centred square of the image fills the view. Qt Quick keeps what was painted until the next
    // update, so this scaling runs once per image, not once per frame.
    const double side = pointSize_;
    // A 480 by 320 image gives a source square of 320 that starts at x 80, so 80 pixels are
    // cropped on either side.
    const double shorter = std::min(image.width(), image.height());
    const QRectF source((image.width() - shorter) / 2, (image.height() - shorter) / 2, shorter, shorter);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), image, source);
}

void ArtworkItem::paintPlaceholder(QPainter& painter) {
    const double side = pointSize_;
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    QColor faded = palette().quaternary;
    faded.setAlphaF(faded.alphaF() * 0.5);
    QLinearGradient gradient(square.topLeft(), square.bottomRight());
    gradient.setColorAt(0, palette().quaternary);
    gradient.setColorAt(1, faded);
    painter.fillRect(square, gradient);
    if (symbol_.isEmpty()) {
        return;
    }
    // At 40 points and ratio 2 the symbol is 14.4 points wide and asked for at 29 pixels (28.8
    // rounded); the lower bound of 1 keeps a tiny view from asking for an empty image.
    const double symbolSide = side * 0.36;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int pixels = std::max(1, int(std::lround(symbolSide * ratio)));
    painter.drawImage(QRectF(square.center().x() - symbolSide / 2, square.center().y() - symbolSide / 2,
                             symbolSide, symbolSide),
                      symbolImage(symbol_, palette().tertiary, pixels));
}

void ArtworkItem::setArtworkID(const QString& artworkID) {
    if (artworkID == artworkID_) {
        return;
    }
    artworkID_ = artworkID;
    emit artworkIDChanged();
    reload();
}

// Changes both the picture wanted and the square drawn. The explicit update is needed because the
// square must be repainted even if the loader reports no new image.
void ArtworkItem::setPointSize(double points) {
    if (points == pointSize_) {
        return;
    }
    pointSize_ = points;
    setImplicitSize(points, points);
    emit pointSizeChanged();
    reload();
    update();
}

void ArtworkItem::setCornerRadius(double radius) {
    if (radius == cornerRadius_) {
        return;
    }
    cornerRadius_ = radius;
    emit cornerRadiusChanged();
    update();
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
    update();
}

void ArtworkItem::setRoundedCorners(Corners corners) {
    if (corners == roundedCorners_) {
        return;
    }
    roundedCorners_ = corners;
    emit roundedCornersChanged();
    update();
}

} // namespace lyrelle
