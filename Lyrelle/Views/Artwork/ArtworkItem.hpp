#pragma once

#include <QImage>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <stop_token>

class QThreadPool;

namespace lyrelle {

class ArtworkLoader;
struct ArtworkShape;

// The one view that draws artwork: a square of `size` points with rounded corners showing the
// image (aspect fill) or, until one is known, the placeholder (a diagonal gradient with `symbol`
// at 36 % of the size), under a hairline border. What it shows comes from an ArtworkLoader keyed by
// the artwork id, the external key, the size class and the side in device pixels. Hidden from
// accessibility: it declares no accessible role, so Qt Quick leaves it out of the tree.
//
// A frame only copies a finished rendering at the item's device pixels (one texture node): the
// image is scaled, rounded and bordered on a worker, again only when the image or the shape
// changes, and what was shown stays until the new rendering is ready. Only a new view whose image
// is known at once (a memory-cache hit) renders it on the main thread, so that it never opens on
// the placeholder. Rounding a clip otherwise needs a shader, which the software renderer does not
// draw, or painting in each new item's first frame.
//
// `roundedCorners` lets a mosaic round only its outer corners.
//
// Threading: main thread only.
class ArtworkItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString artworkID READ artworkID WRITE setArtworkID NOTIFY artworkIDChanged)
    Q_PROPERTY(double size READ pointSize WRITE setPointSize NOTIFY pointSizeChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(QString externalKey READ externalKey WRITE setExternalKey NOTIFY externalKeyChanged)
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
    Q_PROPERTY(
        Corners roundedCorners READ roundedCorners WRITE setRoundedCorners NOTIFY roundedCornersChanged)
    // Whether an image shows rather than the placeholder.
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY hasImageChanged)

public:
    enum Corner { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8, AllCorners = 15 };
    Q_DECLARE_FLAGS(Corners, Corner)
    Q_FLAG(Corners)

    explicit ArtworkItem(QQuickItem* parent = nullptr);
    ~ArtworkItem() override;

    // The threads every artwork view looks up, fetches and decodes on.
    static QThreadPool& workers();
    // The threads renderings are made on, apart from `workers`, whose fetches may wait long on the
    // network.
    static QThreadPool& renderers();

    QString artworkID() const { return artworkID_; }
    void setArtworkID(const QString& artworkID);
    double pointSize() const { return pointSize_; }
    void setPointSize(double points);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    QString externalKey() const { return externalKey_; }
    void setExternalKey(const QString& key);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    Corners roundedCorners() const { return roundedCorners_; }
    void setRoundedCorners(Corners corners);
    bool hasImage() const;

signals:
    void artworkIDChanged();
    void pointSizeChanged();
    void cornerRadiusChanged();
    void externalKeyChanged();
    void symbolChanged();
    void roundedCornersChanged();
    void hasImageChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    void reload();
    // Renders what the loader holds for the current shape: the placeholder at once, an image on a
    // worker.
    void render();
    void show(const QImage& rendering);
    ArtworkShape shape() const;

    QString artworkID_;
    double pointSize_ = 0;
    double cornerRadius_ = 0;
    QString externalKey_;
    QString symbol_;
    Corners roundedCorners_ = AllCorners;
    std::unique_ptr<ArtworkLoader> loader_;
    // What the node shows, and whether its texture is older.
    QImage rendering_;
    bool renderingChanged_ = false;
    // Stops the rendering running on a worker, whose result would be stale.
    std::stop_source renderStop_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ArtworkItem::Corners)

} // namespace lyrelle
