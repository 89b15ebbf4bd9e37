#pragma once

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Admin/ServerHealth.hpp"
#include "Admin/ServerUpload.hpp"
#endif
#include "Views/Common/Tint.hpp"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <array>
#include <chrono>
#include <cstddef>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

// What the server status pane shows of the server's health report and of its recent uploads.
namespace lyrelle::ServerStatusRules {

// The pause between the end of one refresh and the start of the next.
inline constexpr std::chrono::seconds refreshInterval{10};
// Upload rows shown, whatever the server returns.
inline constexpr std::size_t maxUploadRows = 40;

// One line under a card's summary.
struct Line {
    QString text;
    Tint tint = Tint::secondary;

    bool operator==(const Line&) const = default;
};

struct Card {
    QString title;
    // Green dot when true, red otherwise.
    bool good = false;
    QString summary;
    // The share of the storage in use, 0 to 1, drawn as a bar above the lines; none: no bar.
    std::optional<double> usedShare{};
    std::vector<Line> lines{};

    bool operator==(const Card&) const = default;
};

struct UploadRow {
    QString id;
    QString symbol;
    Tint tint = Tint::orange;
    QString fileName;
    QString detail;
    QString date;

    bool operator==(const UploadRow&) const = default;
};

// "Originaux", "Rendus AAC", "Pochettes", "Vignettes"; any other kind as it is.
QString storageKindLabel(std::string_view kind);
// The byte count with its fraction dropped, as file sizes are written; "—" when it is not a finite
// number or lies outside the 64-bit range.
QString byteText(double bytes);
// The length in whole milliseconds, as total durations are written; "—" as for byteText.
QString durationText(double milliseconds);

// "Stockage", "Bibliothèque" and "Traitement", in this order.
std::array<Card, 3> healthCards(const ServerHealth& health);

// An upload's date is written in `locale` and `zone`.
UploadRow uploadRow(const ServerUpload& upload, const QLocale& locale, const QTimeZone& zone);
// The rows of the first uploads, in the server's order.
std::vector<UploadRow> uploadRows(const std::vector<ServerUpload>& uploads, const QLocale& locale,
                                  const QTimeZone& zone);

// The line shown when a refresh failed with `error`.
QString failureLine(const std::exception_ptr& error);

} // namespace lyrelle::ServerStatusRules
