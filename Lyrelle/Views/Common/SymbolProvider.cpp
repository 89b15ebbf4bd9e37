#include "Views/Common/SymbolProvider.hpp"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QRgb>
#include <QSvgRenderer>
#include <QUrlQuery>

namespace lyrelle {

namespace {

QString resourcePath(const QString& name) {
    // Names are plain words and dots, so an id can never reach another resource.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    if (!plain.match(name).hasMatch()) {
        return {};
    }
    return QStringLiteral(":/Lyrelle/Views/Common/symbols/") + name + QStringLiteral(".svg");
}

// A symbol is drawn in black with white cut-outs: its darkness becomes the coverage of `color`, so
// the cut-outs turn transparent.
QImage tinted(const QImage& drawn, const QColor& color) {
    QImage result(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = QColor::fromRgba(qUnpremultiply(in[x]));
            const double coverage = pixel.alphaF() * (1.0 - pixel.valueF()) * color.alphaF();
            out[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), int(coverage * 255 + 0.5)));
        }
    }
    return result;
}

} // namespace

SymbolProvider::SymbolProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

bool SymbolProvider::has(const QString& name) {
    const QString path = resourcePath(name);
    return !path.isEmpty() && QFile::exists(path);
}

QImage SymbolProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const qsizetype query = id.indexOf(u'?');
    const QString name = id.left(query);
    // The colour comes as hex digits without "#", which would start a URL's fragment.
    const QColor color(
        QStringLiteral("#") +
        QUrlQuery(query < 0 ? QString() : id.mid(query + 1)).queryItemValue(QStringLiteral("color")));
    const QSize drawn(requestedSize.width() > 0 ? requestedSize.width() : 16,
                      requestedSize.height() > 0 ? requestedSize.height() : 16);
    if (size) {
        *size = drawn;
    }
    QSvgRenderer renderer(has(name) ? resourcePath(name) : QString());
    if (!renderer.isValid()) {
        qWarning("symbol: no symbol named %s", qPrintable(name));
        return {};
    }
    QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    return tinted(image, color.isValid() ? color : QColor(Qt::black));
}

} // namespace lyrelle
