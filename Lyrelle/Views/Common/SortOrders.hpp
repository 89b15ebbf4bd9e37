#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <span>

namespace lyrelle {

// A page's "Trier" menu, one map per order in `sorts`' order: "text", the order's label, and "raw",
// the text the setting keeps. `Sort` has `text(Sort)` beside it.
template <class Sort> QVariantList sortOrders(std::span<const Sort> sorts, QString (*label)(Sort)) {
    QVariantList made;
    for (const Sort sort : sorts) {
        const auto raw = text(sort);
        made.append(
            QVariantMap{{QStringLiteral("text"), label(sort)},
                        {QStringLiteral("raw"), QString::fromLatin1(raw.data(), qsizetype(raw.size()))}});
    }
    return made;
}

} // namespace lyrelle
