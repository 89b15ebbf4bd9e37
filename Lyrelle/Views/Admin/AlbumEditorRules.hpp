#pragma once

#include "Library/Album.hpp"
#include "Model/AlbumTagUpdate.hpp"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

// The album editor's rules: its fields, the year it accepts, whether the tags changed and what a
// save sends. No shared state; every function may run on any thread.
namespace lyrelle::AlbumEditorRules {

// The four fields as typed.
struct Fields {
    QString title;
    QString artist;
    QString year;
    QString genre;
    bool operator==(const Fields&) const = default;
};

// The year field once read: absent when left blank.
struct Year {
    std::optional<std::int64_t> value;
    bool operator==(const Year&) const = default;
};

inline const QString yearError = QStringLiteral("L’année doit être un nombre à quatre chiffres.");

// The fields an album opens with: its year in decimal, no year or genre as the empty text.
Fields fill(const Album& album);
// `text` without the spaces and tabs at either end; line breaks stay.
QString trimHorizontal(const QString& text);
// The year field, trimmed: blank is no year; otherwise an optional sign and ASCII digits that fit
// 64 bits and lie in 1000–2999. None when the text is not such a year.
std::optional<Year> parseYear(const QString& text);
// What a save sends, none when no tag changed: each text compared untrimmed and exactly, so that a
// blank added at an end counts; the year compared as a value (no year equals no year, and differs
// from any year).
std::optional<AlbumTagUpdate> changes(const Album& album, const Fields& fields, const Year& year);
// "Enregistrer" is offered while idle and with a title and an artist that are not blank.
bool canSave(const Fields& fields, bool busy);

// The deletion's confirmation: its title and its action.
QString deleteQuestion(const Album& album);
QString deleteAction(const Album& album);

} // namespace lyrelle::AlbumEditorRules
