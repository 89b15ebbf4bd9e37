/*
 * Paints one track row as a single item and tells QML where the parts it does not paint belong. A
 * changed input or list signal leads to `reread`, which copies the track's values into `row_`, has
 * `relayout` compute `columns_` from them, asks for a repaint and emits `rowChanged`. `paint` then
 * draws from those two stored results without asking the list again. Anything that alters a text
 * or a width must therefore pass through `relayout` before the next paint. The row's opacity is
 * only published, not applied when painting.
 */
#include "Views/Tracks/TrackRowItem.hpp"

#include "Model/AppModel.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/Palette.hpp"
#include "Views/Common/SymbolImages.hpp"
#include "Views/Common/Typography.hpp"
#include "Views/Tracks/TrackListVM.hpp"
#include "Views/Tracks/TrackRowRules.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <cmath>

namespace lyrelle {

namespace {

constexpr double spacing = 10;
constexpr double sideMargin = 8;
constexpr double topMargin = 4;
constexpr double stateWidth = 24;
constexpr double artworkSide = 34;
constexpr double spacerWidth = 8;
// A longer album title is cut with an ellipsis when drawn, so that it cannot squeeze out the
// track's title.
constexpr double albumMaxWidth = 220;
constexpr double heartSide = 10;
constexpr double indicatorSide = 16;
constexpr double durationWidth = 44;
constexpr int stateSymbolSide = 11;
const QColor heartColour(0xff, 0x2d, 0x55);

// The fonts of the row's texts, made once.
struct Fonts {
    QFont body, callout, caption, badge;
    double bodyHeight, calloutHeight, captionHeight, badgeHeight;

    // Line heights are rounded up to whole pixels, so a font 16.3 high gets a line of 17.
    Fonts() {
        const Typography sizes;
        const auto sized = [](int pixels, bool bold = false) {
            QFont font = QGuiApplication::font();
            font.setPixelSize(pixels);
            font.setBold(bold);
            return font;
        };
        body = sized(sizes.body);
        callout = sized(sizes.callout);
        caption = sized(sizes.caption);
        badge = sized(sizes.badge, true);
        const auto lineHeight = [](const QFont& font) { return std::ceil(QFontMetricsF(font).height()); };
        bodyHeight = lineHeight(body);
        calloutHeight = lineHeight(callout);
        captionHeight = lineHeight(caption);
        badgeHeight = lineHeight(badge);
    }
};

// Built at the first call rather than at program start, because the fonts derive from the
// application's font. That font is read this once; a later change to it does not reach the rows.
const Fonts& fonts() {
    static const Fonts made;
    return made;
}

// Rounded up so that a box made to this width holds the text whole: 41.2 becomes 42, where 41
// would make `drawText` elide it.
double textWidth(const QFont& font, const QString& text) {
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

void drawText(QPainter& painter, const QRectF& box, const QFont& font, const QColor& colour,
              const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    painter.setFont(font);
    painter.setPen(colour);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, int(alignment | Qt::AlignTop | Qt::TextSingleLine), shown);
}

} // namespace

TrackRowItem::TrackRowItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

// Inputs set while QML builds the item are stored but not read; this is the first read that takes
// effect.
void TrackRowItem::componentComplete() {
    QQuickPaintedItem::componentComplete();
    reread();
}

void TrackRowItem::setVM(TrackListVM* vm) {
    if (vm == vm_) {
        return;
    }
    // The row listens to two objects, the view model and its rows, and each has to be
    // disconnected, or the former list would go on triggering reads.
    if (vm_) {
        disconnect(vm_, nullptr, this, nullptr);
        disconnect(vm_->rows(), nullptr, this, nullptr);
    }
    vm_ = vm;
    if (vm_) {
        connect(vm_, &TrackListVM::playingChanged, this, &TrackRowItem::reread);
        connect(vm_->rows(), &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& first, const QModelIndex& last) {
                    // The changed range includes both ends: a change of rows 3 to 5 rereads the
                    // item at 4 or 5, not the one at 6.
                    if (index_ >= first.row() && index_ <= last.row()) {
                        reread();
                    }
                });
        connect(vm_->rows(), &QAbstractItemModel::modelReset, this, &TrackRowItem::reread);
        if (AppContext* context = vm_->context()) {
            connect(context->app(), &AppModel::liveProgressChanged, this, [this] {
                // Progress may change often, but the row only depends on whether a download is
                // running. With no stored state, the track's first appearance in the live progress
                // flips the indicator and rereads; later changes compare equal and cost one
                // lookup.
                if (row_.indicatorShown != (!row_.downloadState.isEmpty() || downloading(row_.trackId))) {
                    reread();
                }
            });
        }
    }
    emit inputChanged();
    reread();
}

// Stores the value before emitting, so handlers of `inputChanged` see the new one. An equal value
// stops here, which spares the reading, measuring and painting that a full `reread` costs.
template <class T> void TrackRowItem::setInput(T& input, T value) {
    if (input != value) {
        input = value;
        emit inputChanged();
        reread();
    }
}

void TrackRowItem::setIndex(int index) {
    setInput(index_, index);
}

void TrackRowItem::setHovering(bool hovering) {
    setInput(hovering_, hovering);
}

void TrackRowItem::setKeyboardFocus(bool focus) {
    if (focus != keyboardFocus_) {
        keyboardFocus_ = focus;
        emit keyboardFocusChanged();
        // The ring takes no room and alters no text, so a repaint is enough.
        update();
    }
}

void TrackRowItem::setShowArtwork(bool show) {
    setInput(showArtwork_, show);
}

void TrackRowItem::setShowAlbum(bool show) {
    setInput(showAlbum_, show);
}

void TrackRowItem::setShowArtist(bool show) {
    setInput(showArtist_, show);
}

void TrackRowItem::reread() {
    // A row being built reads its track once, when all its inputs are set.
    if (!isComponentComplete()) {
        return;
    }
    // Starts blank, so with no view model or an index out of range the row empties instead of
    // keeping the previous track.
    Row next;
    TrackListModel* rows = vm_ ? vm_->rows() : nullptr;
    if (rows && index_ >= 0 && index_ < rows->rowCount()) {
        const QModelIndex at = rows->index(index_);
        const auto read = [&](TrackListModel::Role role) { return rows->data(at, role); };
        next.trackId = read(TrackListModel::idRole).toString();
        next.title = read(TrackListModel::titleRole).toString();
        next.artistName = read(TrackListModel::artistNameRole).toString();
        next.albumTitle = read(TrackListModel::albumTitleRole).toString();
        next.artworkID = read(TrackListModel::artworkIDRole).toString();
        next.externalKey = read(TrackListModel::externalKeyRole).toString();
        next.durationText = read(TrackListModel::durationTextRole).toString();
        next.favorite = read(TrackListModel::favoriteRole).toBool();
        next.badgeLabel = read(TrackListModel::badgeLabelRole).toString();
        next.badgeTint = read(TrackListModel::badgeTintRole).toInt();
        next.downloadState = read(TrackListModel::downloadStateRole).toString();
        next.removedRemotely = read(TrackListModel::removedRemotelyRole).toBool();
        // The same condition as in the live progress handler of `setVM`; the two must agree, or
        // that handler would reread at each change or miss one.
        next.indicatorShown = !next.downloadState.isEmpty() || downloading(next.trackId);
        next.accessibleName = read(TrackListModel::accessibleNameRole).toString();
        next.isCurrent = read(TrackListModel::isCurrentRole).toBool();
        const bool playable = read(TrackListModel::playableRole).toBool();
        next.opacity = TrackRowRules::opacity(playable);
        const int number = read(TrackListModel::numberRole).toInt();
        // A negative number means none: -1 leaves the cell empty, while 0 would be shown as "0".
        const auto cell = TrackRowRules::stateCell(next.isCurrent, vm_->playing(), hovering_, playable,
                                                   number < 0 ? std::nullopt : std::optional<qint64>(number));
        next.stateSymbol = cell.symbol;
        next.stateText = cell.text;
        next.stateAccent = cell.accent;
    }
    // The order matters: `relayout` measures the texts of `row_`, and `rowChanged` comes last so
    // that QML reads positions that match the new track.
    row_ = std::move(next);
    relayout();
    update();
    emit rowChanged();
}

bool TrackRowItem::downloading(const QString& trackId) const {
    AppContext* context = vm_ ? vm_->context() : nullptr;
    return context && context->app()->liveProgress().contains(trackId.toStdString());
}

void TrackRowItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Columns are measured from the item's own left edge, so a mere move leaves them as they are.
    if (newGeometry.size() != oldGeometry.size()) {
        relayout();
        emit rowChanged();
    }
}

// As a row layout would place them: fixed parts from both ends, the title taking what is left.
void TrackRowItem::relayout() {
    const Fonts& font = fonts();
    Columns columns;
    // The state cell's column is kept even when empty: 8 + 24 + 10 puts the next part at 42, and
    // artwork, when shown, moves the title on to 86.
    double left = sideMargin + stateWidth + spacing;
    artworkX_ = left;
    if (showArtwork_) {
        left += artworkSide + spacing;
    }
    columns.title = left;
    // From here `right` walks leftwards, each part taking its width and a gap. At a width of 600
    // it starts at 592, the duration sits at 548 and the indicator at 522, leaving 512 for the
    // parts that follow.
    double right = width() - sideMargin;
    columns.duration = right - durationWidth;
    right = columns.duration - spacing;
    // The indicator's place is reserved whether or not it shows, so a starting download does not
    // shift the other columns.
    indicatorX_ = right - indicatorSide;
    right = indicatorX_ - spacing;
    if (!row_.badgeLabel.isEmpty()) {
        // The 8 added leaves 4 on either side of the centred label.
        columns.badgeWidth = textWidth(font.badge, row_.badgeLabel) + 8;
        columns.badge = right - columns.badgeWidth;
        right = columns.badge - spacing;
    }
    if (row_.favorite) {
        columns.heart = right - heartSide;
        right = columns.heart - spacing;
    }
    if (showAlbum_) {
        columns.albumWidth = std::min(textWidth(font.callout, row_.albumTitle), albumMaxWidth);
        columns.album = right - columns.albumWidth;
        right = columns.album - spacing;
    }
    right -= spacerWidth + spacing;
    // At 600 wide with no optional part, `right` is now 494 and the title gets 452. At 100 wide it
    // is -6, and the title's width is held at 0 instead of going negative.
    columns.titleWidth = std::max(0.0, right - columns.title);
    columns.artistLine = showArtist_ && !row_.artistName.isEmpty();
    columns.textHeight = font.bodyHeight + (columns.artistLine ? 1 + font.captionHeight : 0);
    columns_ = columns;

    const double titles = std::max(textWidth(font.body, row_.title),
                                   columns.artistLine ? textWidth(font.caption, row_.artistName) : 0.0);
    // `width() - right` is what the right-hand parts take, the same at any width: 600 - 494 and
    // 100 - (-6) both give 106. The implicit width thus does not depend on the current one.
    setImplicitWidth(columns.title + titles + (width() - right));
    // The 3 added to the badge's line matches the frame height used in `paint`. If the 34 of the
    // artwork is the tallest part, the row is 42 high.
    const double tallest = std::max({columns.textHeight, showArtwork_ ? artworkSide : 0.0, font.calloutHeight,
                                     font.badgeHeight + 3, indicatorSide});
    setImplicitHeight(tallest + 2 * topMargin);
}

void TrackRowItem::paint(QPainter* painter) {
    const Fonts& font = fonts();
    const Palette& colours = Palette::shared();
    painter->setRenderHint(QPainter::Antialiasing);
    if (hovering_) {
        QColor hover = colours.text;
        hover.setAlphaF(0.06);
        painter->setPen(Qt::NoPen);
        painter->setBrush(hover);
        painter->drawRoundedRect(boundingRect(), 6, 6);
    }
    if (keyboardFocus_) {
        painter->setPen(QPen(colours.accent, 2));
        painter->setBrush(Qt::NoBrush);
        // A pen 2 wide straddles its path, so the path is inset by 1 to keep the whole ring inside
        // the item.
        painter->drawRoundedRect(boundingRect().adjusted(1, 1, -1, -1), 6, 6);
    }
    const double middle = height() / 2;
    // A box centred on `centre`, its top rounded down to a whole pixel: 17 high around 21 starts
    // at 12, not 12.5.
    const auto line = [&](double x, double width, double lineHeight, double centre) {
        return QRectF(x, std::floor(centre - lineHeight / 2), width, lineHeight);
    };

    const double cellCentre = sideMargin + stateWidth / 2;
    if (!row_.stateSymbol.isEmpty()) {
        // The symbol is requested in device pixels and drawn into a logical square of 11, to stay
        // sharp on scaled screens: a ratio of 1.5 asks for 17. Outside a window the ratio is 1.
        const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        const QImage& symbol = symbolImage(row_.stateSymbol, row_.stateAccent ? colours.accent : colours.text,
                                           int(std::lround(stateSymbolSide * ratio)));
        painter->drawImage(QRectF(cellCentre - stateSymbolSide / 2.0, middle - stateSymbolSide / 2.0,
                                  stateSymbolSide, stateSymbolSide),
                           symbol);
    } else if (!row_.stateText.isEmpty()) {
        drawText(*painter, line(sideMargin, stateWidth, font.calloutHeight, middle), font.callout,
                 colours.secondary, row_.stateText, Qt::AlignHCenter);
    }

    const double top = std::floor(middle - columns_.textHeight / 2);
    drawText(*painter, QRectF(columns_.title, top, columns_.titleWidth, font.bodyHeight), font.body,
             row_.isCurrent ? colours.accent : colours.text, row_.title);
    if (columns_.artistLine) {
        drawText(*painter,
                 QRectF(columns_.title, top + font.bodyHeight + 1, columns_.titleWidth, font.captionHeight),
                 font.caption, colours.secondary, row_.artistName);
    }
    if (showAlbum_) {
        drawText(*painter, line(columns_.album, columns_.albumWidth, font.calloutHeight, middle),
                 font.callout, colours.secondary, row_.albumTitle);
    }
    if (row_.favorite) {
        const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        painter->drawImage(
            line(columns_.heart, heartSide, heartSide, middle),
            symbolImage(QStringLiteral("heart.fill"), heartColour, int(std::lround(heartSide * ratio))));
    }
    if (!row_.badgeLabel.isEmpty()) {
        const QColor tint = colours.tint(row_.badgeTint);
        QColor frame = tint;
        frame.setAlphaF(tint.alphaF() * 0.7);
        const QRectF badge = line(columns_.badge, columns_.badgeWidth, font.badgeHeight + 3, middle);
        painter->setPen(QPen(frame, 1));
        painter->setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1-wide pen within a pixel, so at a scale of 1 the
        // straight edges are not smeared over two.
        painter->drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
        // The label centred in the frame, on whole pixels as a text item would be.
        drawText(*painter, QRectF(badge.x(), badge.y() + 1, badge.width(), font.badgeHeight), font.badge,
                 tint, row_.badgeLabel, Qt::AlignHCenter);
    }
    drawText(*painter, line(columns_.duration, durationWidth, font.calloutHeight, middle), font.callout,
             colours.secondary, row_.durationText, Qt::AlignRight);
}

} // namespace lyrelle
