/*
 * Builds normalised search keys, filters rows against them and formats an album's detail line.
 * Keys and needle go through the same TextNorm::norm, which is what makes a plain substring search
 * enough.
 */
#include "Views/Admin/AdminAlbumRules.hpp"

#include "Library/TextNorm.hpp"

#include <QStringList>

namespace lyrelle::AdminAlbumRules {

std::string filterKey(const Album& album) {
    return TextNorm::norm(album.title + " " + album.artistName);
}

bool matches(std::string_view needle, std::string_view key) {
    return !needle.empty() && key.find(needle) != std::string_view::npos;
}

std::vector<std::size_t> shownRows(const QString& filter, const std::vector<std::string>& keys) {
    std::vector<std::size_t> rows;
    // Tests the text as typed: an empty filter keeps every row, so three keys give 0, 1, 2. A
    // filter that only becomes empty once normalised keeps none, below.
    if (filter.isEmpty()) {
        rows.resize(keys.size());
        for (std::size_t row = 0; row < keys.size(); ++row) {
            rows[row] = row;
        }
        return rows;
    }
    const std::string needle = TextNorm::norm(filter.toStdString());
    if (needle.empty()) {
        return rows;
    }
    for (std::size_t row = 0; row < keys.size(); ++row) {
        if (matches(needle, keys[row])) {
            rows.push_back(row);
        }
    }
    return rows;
}

QString detailLine(const Album& album) {
    // An album by "Air" from 1998 with no genre and 10 tracks reads "Air · 1998 · sans genre · 10
    // titres".
    return QStringList{QString::fromStdString(album.artistName),
                       album.year ? QString::number(*album.year) : QStringLiteral("année inconnue"),
                       album.genre && !album.genre->empty() ? QString::fromStdString(*album.genre) : QStringLiteral("sans genre"),
                       QString::number(album.trackCount) + QStringLiteral(" titres")}
        .join(QStringLiteral(" · "));
}

} // namespace lyrelle::AdminAlbumRules
