/*
 * Turns the server's health report and its uploads into French display values: three cards, and
 * rows with a symbol, a tint and a detail. healthCards calls one helper per card, and uploadRows
 * goes through uploadRow. The cards' byte counts and durations pass through whole, so that a
 * figure no 64-bit integer can hold becomes a dash instead of a wrong number. Nothing is kept from
 * one call to the next.
 */
#include "Views/Admin/ServerStatusRules.hpp"

#include "Library/Format.hpp"
#include "Model/AppModel.hpp"
#include "Model/UploadErrorText.hpp"
#include "Views/Common/DateTexts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lyrelle::ServerStatusRules {
namespace {

const QString unknownFigure = QStringLiteral("—");

// The whole part of `value` when it fits a 64-bit integer.
std::optional<std::int64_t> whole(double value) {
    // 2^63 is exact as a double; every double below it and at or above -2^63 converts.
    constexpr double limit = 9223372036854775808.0;
    // The check has to come before the cast, since converting a double outside the target's range
    // is undefined behaviour. 2^63 itself is refused, being one more than the largest value, while
    // -2^63 is accepted. 1536.9 gives 1536.
    if (!std::isfinite(value) || value >= limit || value < -limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

QString count(std::int64_t value) {
    return QString::number(value);
}

Card storageCard(const ServerHealth::Storage& storage) {
    Card card{.title = QStringLiteral("Stockage"),
              .good = storage.available,
              .summary = storage.available ? QStringLiteral("Disponible") : QStringLiteral("Indisponible")};
    // The bar and the "libres sur" line need both figures and a total above 0; otherwise both are
    // left out and the card goes on with the library's size.
    if (storage.freeBytes && storage.totalBytes && *storage.totalBytes > 0) {
        const double share = (*storage.totalBytes - *storage.freeBytes) / *storage.totalBytes;
        // 25 free of 100 gives 0.75. More free than the total would give a negative share, which
        // the clamp raises to 0. NaN would pass through the clamp unchanged, hence the test before
        // it.
        if (std::isfinite(share)) {
            card.usedShare = std::clamp(share, 0.0, 1.0);
        }
        card.lines.push_back({byteText(*storage.freeBytes) + " libres sur " + byteText(*storage.totalBytes)});
    }
    card.lines.push_back({"Bibliothèque : " + byteText(storage.usedBytes)});
    for (const auto& kind : storage.byKind) {
        card.lines.push_back(
            {storageKindLabel(kind.kind) + " : " + count(kind.files) + " fichiers, " + byteText(kind.bytes),
             Tint::tertiary});
    }
    return card;
}

Card libraryCard(const ServerHealth::Library& library) {
    // The dot is green whatever the report says; rendition errors show only as an orange line
    // further down.
    Card card{
        .title = QStringLiteral("Bibliothèque"), .good = true, .summary = count(library.tracks) + " titres"};
    card.lines.push_back({count(library.albums) + " albums · " + count(library.artists) + " artistes"});
    card.lines.push_back({"Durée totale : " + durationText(library.durationMs)});
    if (library.renditionsPending >= 1) {
        card.lines.push_back({count(library.renditionsPending) + " rendus en préparation"});
    }
    if (library.renditionErrors >= 1) {
        card.lines.push_back({count(library.renditionErrors) + " rendus en erreur", Tint::orange});
    }
    return card;
}

Card processingCard(const ServerHealth& health) {
    Card card{.title = QStringLiteral("Traitement"),
              .good = health.worker.ok,
              .summary = health.worker.ok ? QStringLiteral("Actif") : QStringLiteral("Arrêté")};
    // worker.ok alone sets the dot and the summary. The age is shown independently of it, so a
    // stopped worker can still show when it last gave a sign of life.
    card.lines.push_back({health.worker.ageSec
                              ? "Dernier signe de vie il y a " + count(*health.worker.ageSec) + " s"
                              : QStringLiteral("Aucun signe de vie")});
    card.lines.push_back(
        {"Paroles : " + (health.lyrics.configured ? QString::fromStdString(health.lyrics.mode)
                                                  : QStringLiteral("désactivées"))});
    const auto& backup = health.backup;
    // configured is tested first, so a backup that is not configured reads "non configurée"
    // whether or not a last one is reported.
    const QString state = !backup.configured ? QStringLiteral("non configurée")
                          : backup.last
                              // The date part of the server's timestamp text, as it wrote it.
                              ? "dernière le " + QString::fromStdString(backup.last->at).left(10)
                              : QStringLiteral("jamais faite");
    card.lines.push_back({"Sauvegarde : " + state, backup.last ? Tint::secondary : Tint::orange});
    return card;
}

QString titleOr(const ServerUpload& upload) {
    // An upload without a track title shows its raw status word instead.
    return QString::fromStdString(upload.trackTitle.value_or(upload.status));
}

} // namespace

QString storageKindLabel(std::string_view kind) {
    if (kind == "original") {
        return QStringLiteral("Originaux");
    }
    if (kind == "rendition") {
        return QStringLiteral("Rendus AAC");
    }
    if (kind == "artwork") {
        return QStringLiteral("Pochettes");
    }
    if (kind == "thumbnail") {
        return QStringLiteral("Vignettes");
    }
    // The size is passed along because a string_view need not end with a null character.
    return QString::fromUtf8(kind.data(), qsizetype(kind.size()));
}

QString byteText(double bytes) {
    const auto value = whole(bytes);
    return value ? QString::fromStdString(Format::bytes(*value)) : unknownFigure;
}

QString durationText(double milliseconds) {
    const auto value = whole(milliseconds);
    return value ? QString::fromStdString(Format::longDuration(*value)) : unknownFigure;
}

std::array<Card, 3> healthCards(const ServerHealth& health) {
    return {storageCard(health.storage), libraryCard(health.library), processingCard(health)};
}

UploadRow uploadRow(const ServerUpload& upload, const QLocale& locale, const QTimeZone& zone) {
    // The row starts as an orange clock, and the branches below overwrite only what differs. A
    // status that none of them names keeps the clock, with the track title or the status word as
    // its detail.
    UploadRow row{.id = QString::fromStdString(upload.id),
                  .symbol = QStringLiteral("clock"),
                  .tint = Tint::orange,
                  .fileName = QString::fromStdString(upload.filename),
                  .detail = titleOr(upload),
                  .date = DateTexts::dateAndTime(upload.updatedAt, locale, zone)};
    if (upload.status == "ready") {
        row.symbol = QStringLiteral("checkmark.circle.fill");
        row.tint = Tint::green;
    } else if (upload.status == "error") {
        row.symbol = QStringLiteral("xmark.octagon.fill");
        row.tint = Tint::red;
        row.detail = uploadErrorText(upload.errorCode, upload.errorDetail);
    } else if (upload.status == "duplicate") {
        // The tint stays the orange set above. The detail is "doublon" alone, or "doublon de « X
        // »" when the title X is known.
        row.symbol = QStringLiteral("doc.on.doc.fill");
        row.detail = QStringLiteral("doublon");
        if (upload.trackTitle) {
            row.detail += " de « " + QString::fromStdString(*upload.trackTitle) + " »";
        }
    }
    return row;
}

std::vector<UploadRow> uploadRows(const std::vector<ServerUpload>& uploads, const QLocale& locale,
                                  const QTimeZone& zone) {
    std::vector<UploadRow> rows;
    // 55 uploads give 40 rows and 3 give 3; those past the limit are not even converted.
    const std::size_t shown = std::min(uploads.size(), maxUploadRows);
    rows.reserve(shown);
    for (std::size_t index = 0; index < shown; ++index) {
        rows.push_back(uploadRow(uploads[index], locale, zone));
    }
    return rows;
}

QString failureLine(const std::exception_ptr& error) {
    return "État du serveur indisponible : " + AppModel::errorMessage(error);
}

} // namespace lyrelle::ServerStatusRules
