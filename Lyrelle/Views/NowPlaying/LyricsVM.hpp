#pragma once

#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <optional>

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/Lyrics.hpp"
#include "Model/KeyedTask.hpp"
#endif

namespace lyrelle {

class AppContext;

// The lyrics panel's state: the current track's lyrics, loaded through the library session each
// time the track changes, the line being sung, and why no lines show when none do.
//
// Only the answer for the track now current is shown: an answer for a track left meanwhile is
// dropped, whatever order the answers come back in. While the next track's answer is awaited, the
// lines shown stay (following the position); the spinner shows only when nothing is shown.
//
// Threading: main thread only.
class LyricsVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The lyrics are ready and have lines.
    Q_PROPERTY(bool hasLines READ hasLines NOTIFY lyricsChanged)
    // One map per line, in list order: "t" (its start in milliseconds) and "text".
    Q_PROPERTY(QVariantList lines READ lines NOTIFY lyricsChanged)
    // The line being sung, -1 for none.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY emptyStateChanged)

public:
    explicit LyricsVM(QObject* parent = nullptr);
    ~LyricsVM() override;

    bool loading() const { return loading_; }
    bool hasLines() const;
    QVariantList lines() const;
    int currentIndex() const { return currentIndex_; }
    QString emptyTitle() const;
    QString emptyMessage() const;

    // Seeks to the start of line `index`.
    Q_INVOKABLE void seekToLine(int index);

signals:
    void loadingChanged();
    void lyricsChanged();
    void currentIndexChanged();
    void emptyStateChanged();
    // The line being sung moved to line `index` of the lines already shown: the view brings it to
    // the centre. Not when the lines first show, nor when no line is current any more.
    void follow(int index);

private:
    void attach(AppContext& context) override;
    void load();
    // Asks the session for the current track's lyrics in the load's run `run`.
    void fetch(const KeyedTask::Run& run);
    void apply(std::uint64_t run, std::optional<Lyrics> lyrics);
    void setLyrics(std::optional<Lyrics> lyrics);
    void setLoading(bool loading);
    // The current line again; `follows` says whether the view may follow a move.
    void updateCurrentLine(bool follows);

    std::optional<Lyrics> lyrics_;
    bool loading_ = false;
    int currentIndex_ = -1;
    // Keyed by the current track's id; only the latest run's answer applies.
    KeyedTask load_;
};

} // namespace lyrelle
