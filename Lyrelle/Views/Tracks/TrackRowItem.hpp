#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class TrackListVM;

// The drawn parts of one track row, read from row `index` of `vm`'s rows: the hover background, the
// state cell, title and artist, the album, the heart, the quality badge and the duration, laid out
// as a row spaced 10 within margins of 8 and 4. The artwork and the download indicator are items
// of their own, placed where `artworkX` and `indicatorX` say. A list builds hundreds of rows at
// once: one painted item instead of a dozen texts, images and layouts is what keeps that quick.
//
// Threading: main thread only.
class TrackRowItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Tracks/TrackListVM.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::TrackListVM* vm READ vm WRITE setVM NOTIFY inputChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY inputChanged)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY inputChanged)
    // The keyboard is on this row: a ring in the accent colour.
    Q_PROPERTY(bool keyboardFocus READ keyboardFocus WRITE setKeyboardFocus NOTIFY keyboardFocusChanged)
    Q_PROPERTY(bool showArtwork READ showArtwork WRITE setShowArtwork NOTIFY inputChanged)
    Q_PROPERTY(bool showAlbum READ showAlbum WRITE setShowAlbum NOTIFY inputChanged)
    Q_PROPERTY(bool showArtist READ showArtist WRITE setShowArtist NOTIFY inputChanged)
    // What the row's other parts read of the track.
    Q_PROPERTY(QString trackId READ trackId NOTIFY rowChanged)
    Q_PROPERTY(QString artworkID READ artworkID NOTIFY rowChanged)
    Q_PROPERTY(QString externalKey READ externalKey NOTIFY rowChanged)
    Q_PROPERTY(QString downloadState READ downloadState NOTIFY rowChanged)
    Q_PROPERTY(bool removedRemotely READ removedRemotely NOTIFY rowChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY rowChanged)
    Q_PROPERTY(double rowOpacity READ rowOpacity NOTIFY rowChanged)
    // The state cell as drawn: a symbol, else the number's text, else nothing.
    Q_PROPERTY(QString stateSymbol READ stateSymbol NOTIFY rowChanged)
    Q_PROPERTY(QString stateText READ stateText NOTIFY rowChanged)
    // Whether the download indicator shows anything: a stored download state or a running download.
    Q_PROPERTY(bool indicatorShown READ indicatorShown NOTIFY rowChanged)
    Q_PROPERTY(double artworkX READ artworkX NOTIFY rowChanged)
    Q_PROPERTY(double indicatorX READ indicatorX NOTIFY rowChanged)

public:
    explicit TrackRowItem(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    TrackListVM* vm() const { return vm_; }
    void setVM(TrackListVM* vm);
    int index() const { return index_; }
    void setIndex(int index);
    bool hovering() const { return hovering_; }
    void setHovering(bool hovering);
    bool keyboardFocus() const { return keyboardFocus_; }
    void setKeyboardFocus(bool focus);
    bool showArtwork() const { return showArtwork_; }
    void setShowArtwork(bool show);
    bool showAlbum() const { return showAlbum_; }
    void setShowAlbum(bool show);
    bool showArtist() const { return showArtist_; }
    void setShowArtist(bool show);

    QString trackId() const { return row_.trackId; }
    QString artworkID() const { return row_.artworkID; }
    QString externalKey() const { return row_.externalKey; }
    QString downloadState() const { return row_.downloadState; }
    bool removedRemotely() const { return row_.removedRemotely; }
    QString accessibleName() const { return row_.accessibleName; }
    double rowOpacity() const { return row_.opacity; }
    QString stateSymbol() const { return row_.stateSymbol; }
    QString stateText() const { return row_.stateText; }
    bool indicatorShown() const { return row_.indicatorShown; }
    double artworkX() const { return artworkX_; }
    double indicatorX() const { return indicatorX_; }

signals:
    void inputChanged();
    void keyboardFocusChanged();
    void rowChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // What the row shows of its track.
    struct Row {
        QString trackId, title, artistName, albumTitle, artworkID, externalKey, durationText;
        QString badgeLabel, downloadState, accessibleName, stateSymbol, stateText;
        int badgeTint = 0;
        bool favorite = false, removedRemotely = false, isCurrent = false, stateAccent = false,
             indicatorShown = false;
        double opacity = 1;
    };
    // Where the parts go, from the left edge, and the height of the title with the artist below it.
    struct Columns {
        double title = 0, titleWidth = 0, album = 0, albumWidth = 0, heart = 0, badge = 0, badgeWidth = 0,
               duration = 0, textHeight = 0;
        bool artistLine = false;
    };

    template <class T> void setInput(T& input, T value);
    void reread();
    bool downloading(const QString& trackId) const;
    void relayout();

    QPointer<TrackListVM> vm_;
    int index_ = -1;
    bool hovering_ = false;
    bool keyboardFocus_ = false;
    bool showArtwork_ = false;
    bool showAlbum_ = false;
    bool showArtist_ = false;
    Row row_;
    Columns columns_;
    double artworkX_ = 0;
    double indicatorX_ = 0;
};

} // namespace lyrelle
