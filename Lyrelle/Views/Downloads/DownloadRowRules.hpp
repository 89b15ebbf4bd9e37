#pragma once

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/DownloadItem.hpp"
#include "Storage/LiveProgress.hpp"
#endif

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

// What one row of the downloads page shows of a download, and what its two buttons do.
namespace lyrelle::DownloadRowRules {

// What the state button does.
enum class StateAction { pause, resume, reveal };
// The row's third line, under the title and the subtitle.
enum class Detail { none, progress, error };

struct Row {
    QString title;
    // Artist and album, the empty ones left out.
    QString subtitle;
    Detail detail = Detail::none;
    double progress = 0; // progress: 0 to 1
    QString error;       // error
    // The figures column: the byte counts, then the speed (live) or the state text.
    QString sizes;
    QString status;
    // Drawn from the running transfer's figures rather than the stored ones.
    bool live = false;
    QString stateSymbol;
    QString stateText;
    StateAction stateAction = StateAction::pause;
    QString removalSymbol;
    QString removalText;

    bool operator==(const Row&) const = default;
};

// `live` is the running transfer's progress when there is one; a done download's date is written
// in `locale` and `zone`.
Row row(const DownloadItem& item, const std::optional<LiveProgress>& live, const QLocale& locale,
        const QTimeZone& zone);

// What the state button does in `state`.
StateAction stateAction(DownloadState state);
// The state text of a download that is not running.
QString stateText(const DownloadItem& item, const QLocale& locale, const QTimeZone& zone);

} // namespace lyrelle::DownloadRowRules
