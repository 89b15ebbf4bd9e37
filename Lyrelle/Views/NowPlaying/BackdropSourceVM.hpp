#pragma once

#include "Model/KeyedTask.hpp"
#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// Makes the now-playing panel's backdrop for a cover and names it for an `Image`: `source` is the
// `image://backdrop/…` address of the current cover's backdrop once it is made, and empty while it
// is made or when there is no cover. The picture of a file opened from disk comes by its external
// key; a library cover from the session's artwork files (fetched when missing). A backdrop made
// before shows at once; a change of cover cancels the making of the previous one, whose late result
// is cached but not shown. Every failure is silent: the panel keeps its black fill.
//
// Threading: main thread; the cover is fetched, decoded and blurred on the artwork workers.
class BackdropSourceVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString artworkID READ artworkID WRITE setArtworkID NOTIFY artworkIDChanged)
    Q_PROPERTY(QString externalKey READ externalKey WRITE setExternalKey NOTIFY externalKeyChanged)
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)

public:
    explicit BackdropSourceVM(QObject* parent = nullptr);

    QString artworkID() const { return artworkID_; }
    void setArtworkID(const QString& artworkID);
    QString externalKey() const { return externalKey_; }
    void setExternalKey(const QString& key);
    QString source() const { return source_; }

signals:
    void artworkIDChanged();
    void externalKeyChanged();
    void sourceChanged();

private:
    void attach(AppContext& context) override;
    void reload();
    void show(const QString& key);

    QString artworkID_;
    QString externalKey_;
    QString source_;
    KeyedTask task_;
};

} // namespace lyrelle
