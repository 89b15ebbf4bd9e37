/*
 * Turns an album into editable text, and the text back into a tag update. The year is parsed on
 * its own and handed to `changes` as a value, so the caller has to deal with an unreadable year
 * first. Filling and comparing use the same text conversions, which is why untouched texts count
 * as unchanged.
 */
#include "Views/Admin/AlbumEditorRules.hpp"

#include "Base/Characters.hpp"

#include <charconv>

namespace lyrelle::AlbumEditorRules {
namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

Fields fill(const Album& album) {
    return {fromUtf8(album.title), fromUtf8(album.artistName),
            album.year ? QString::number(*album.year) : QString(), fromUtf8(album.genre.value_or(""))};
}

QString trimHorizontal(const QString& text) {
    return fromUtf8(trimmed(text.toStdString(), Blanks::spacesAndTabs));
}

std::optional<Year> parseYear(const QString& text) {
    const std::string kept = trimHorizontal(text).toStdString();
    if (kept.empty()) {
        return Year{};
    }
    // from_chars takes a "-" but no "+"; anything beyond ASCII digits stops it short of the end.
    std::string_view digits = kept;
    // "+1987" is read as 1987; "+" alone leaves no digits, which from_chars reports as an error.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.starts_with('-')) {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // "19a7" stops at the "a", short of the end; "999" and "3000" are read whole but fall outside
    // the range.
    if (error != std::errc() || end != digits.data() + digits.size() || value < 1000 || value >= 3000) {
        return std::nullopt;
    }
    return Year{value};
}

std::optional<AlbumTagUpdate> changes(const Album& album, const Fields& fields, const Year& year) {
    const bool changed = fields.title != fromUtf8(album.title) ||
                         fields.artist != fromUtf8(album.artistName) || year.value != album.year ||
                         fields.genre != fromUtf8(album.genre.value_or(""));
    if (!changed) {
        return std::nullopt;
    }
    // All four tags go out together even when one changed. A cleared genre is sent as an empty
    // text, a cleared year as no value.
    return AlbumTagUpdate{.title = trimHorizontal(fields.title).toStdString(),
                          .artist = trimHorizontal(fields.artist).toStdString(),
                          .genre = trimHorizontal(fields.genre).toStdString(),
                          .year = year.value};
}

// The year plays no part: a bad one leaves the save available and is reported once it starts.
bool canSave(const Fields& fields, bool busy) {
    return !busy && !trimHorizontal(fields.title).isEmpty() && !trimHorizontal(fields.artist).isEmpty();
}

QString deleteQuestion(const Album& album) {
    return QStringLiteral("Supprimer « ") + fromUtf8(album.title) + QStringLiteral(" » du cluster ?");
}

QString deleteAction(const Album& album) {
    return QStringLiteral("Supprimer ") + QString::number(album.trackCount) +
           QStringLiteral(" titres et leurs fichiers");
}

} // namespace lyrelle::AlbumEditorRules
