#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <vector>

namespace lyrelle {

// A built menu as QML lists it: maps of "kind" ("item", "separator" or "submenu"), "title",
// "destructive" and, for a submenu, "children". `Entry` has `kind` (item, separator, submenu),
// `title`, `destructive` and `children`.
template <class Entry> QVariantList listedMenu(const std::vector<Entry>& entries) {
    QVariantList made;
    for (const Entry& entry : entries) {
        const char* kind = entry.kind == Entry::Kind::separator ? "separator"
                           : entry.kind == Entry::Kind::submenu ? "submenu"
                                                                : "item";
        QVariantMap shown{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                          {QStringLiteral("title"), entry.title},
                          {QStringLiteral("destructive"), entry.destructive}};
        if (entry.kind == Entry::Kind::submenu) {
            shown.insert(QStringLiteral("children"), listedMenu(entry.children));
        }
        made.append(shown);
    }
    return made;
}

} // namespace lyrelle
