/*
 * Caches drawn symbols under the provider's request text plus the size, as in
 * "name?color=ff000000@16". The returned reference points into the hash, which a later call may
 * grow, so copy the image to keep it.
 */
#include "Views/Common/SymbolImages.hpp"

#include "Views/Common/SymbolProvider.hpp"

#include <QHash>

namespace lyrelle {

const QImage& symbolImage(const QString& name, const QColor& colour, int pixels) {
    static QHash<QString, QImage> drawn;
    const QString request = name + QStringLiteral("?color=") + colour.name(QColor::HexArgb).mid(1);
    const QString key = request + QLatin1Char('@') + QString::number(pixels);
    auto found = drawn.find(key);
    if (found == drawn.end()) {
        found = drawn.insert(key, SymbolProvider().requestImage(request, nullptr, QSize(pixels, pixels)));
    }
    return *found;
}

} // namespace lyrelle
