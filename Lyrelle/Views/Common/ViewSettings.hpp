#pragma once

#include <QObject>
#include <QString>

namespace lyrelle {

class UserDefaults;

// The views' own stored settings, one per key, read from the user defaults when created and written
// back at every change. Every page reads the one object, so a choice made on one page re-keys the
// others.
//
// Threading: main thread only.
class ViewSettings final : public QObject {
    Q_OBJECT
    // The albums page's order, as the raw value of an album sort; "artist" until chosen.
    Q_PROPERTY(QString albumSort READ albumSort WRITE setAlbumSort NOTIFY albumSortChanged)
    // The tracks page's order, as the raw value of a track sort; "artist" until chosen.
    Q_PROPERTY(QString trackSort READ trackSort WRITE setTrackSort NOTIFY trackSortChanged)
    // The now-playing panel's side column, as stored ("queue" until chosen); NowPlayingRules reads it.
    Q_PROPERTY(
        QString nowPlayingPanel READ nowPlayingPanel WRITE setNowPlayingPanel NOTIFY nowPlayingPanelChanged)

public:
    // `defaults` must outlive the settings.
    explicit ViewSettings(UserDefaults& defaults, QObject* parent = nullptr);

    const QString& albumSort() const { return albumSort_; }
    void setAlbumSort(const QString& raw);
    const QString& trackSort() const { return trackSort_; }
    void setTrackSort(const QString& raw);
    const QString& nowPlayingPanel() const { return nowPlayingPanel_; }
    void setNowPlayingPanel(const QString& raw);

signals:
    void albumSortChanged();
    void trackSortChanged();
    void nowPlayingPanelChanged();

private:
    UserDefaults& defaults_;
    QString albumSort_;
    QString trackSort_;
    QString nowPlayingPanel_;
};

} // namespace lyrelle
