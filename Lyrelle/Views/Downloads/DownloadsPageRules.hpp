#pragma once

#include "Views/Common/Tint.hpp"
// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/LibraryStats.hpp"
#include "Storage/StorageUsage.hpp"
#endif

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The downloads page's figures, status line, toolbar button and dialogs: what they say and when
// they show.
namespace lyrelle::DownloadsPageRules {

// The finished downloads drawn at most; the section's title counts them all.
constexpr std::size_t shownDoneLimit = 400;
// Room kept free beyond what the whole library still needs, in bytes (decimal).
constexpr std::int64_t keepLibraryMargin = 500'000'000;

// One figure of the summary card: its value above its caption.
struct Figure {
    QString value;
    QString caption;
    bool operator==(const Figure&) const = default;
};

// The card's figures, in order: tracks, albums and bytes on this computer, then the free space
// while the usage is known and the speed while it is above 1,000 B/s.
std::vector<Figure> figures(const LibraryStats& stats, const std::optional<StorageUsage>& usage,
                            double bytesPerSecond);

// "Télécharger toute la bibliothèque…" can start: online, with tracks in the library that are not
// all on this computer.
bool canKeepLibrary(bool online, const LibraryStats& stats);

// The end of the status line: downloads paused, or waiting for the server to come back.
struct Notice {
    QString text; // empty: none
    QString symbol;
    Tint tint = Tint::secondary;
    bool operator==(const Notice&) const = default;
};
Notice notice(bool downloadsPaused, bool online, bool anyQueued);

// The toolbar's button, shown while downloads run or wait.
struct ToolbarButton {
    bool shown = false;
    QString text;
    QString symbol;
    bool operator==(const ToolbarButton&) const = default;
};
ToolbarButton toolbarButton(bool anyRunningOrWaiting, bool downloadsPaused);

// The confirmation before keeping the whole library offline, for an estimate of what it needs.
struct KeepLibraryDialog {
    bool enoughRoom = false;
    QString message;
    QString button; // disabled without room
    bool operator==(const KeepLibraryDialog&) const = default;
};
KeepLibraryDialog keepLibraryDialog(std::int64_t needed, std::int64_t free, std::int64_t tracks);

// "Terminés (N)" and the delete-all button "Supprimer N fichiers", N counting every finished
// download.
QString doneTitle(std::size_t done);
QString deleteAllButton(std::size_t done);

} // namespace lyrelle::DownloadsPageRules
