#pragma once

#include "Views/Common/DownloadIndicatorRules.hpp"
#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// What one track's download indicator shows, following the model's running downloads. A progress
// report of another track leaves it unchanged and announces nothing.
//
// Threading: main thread only.
class DownloadIndicatorVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackID READ trackID WRITE setTrackID NOTIFY inputChanged)
    // The track's stored download state by its text ("queued", …, "done"); empty for none.
    Q_PROPERTY(QString downloadState READ downloadState WRITE setDownloadState NOTIFY inputChanged)
    Q_PROPERTY(bool removedRemotely READ removedRemotely WRITE setRemovedRemotely NOTIFY inputChanged)
    Q_PROPERTY(bool ring READ ring NOTIFY indicatorChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY indicatorChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY indicatorChanged)
    Q_PROPERTY(int tint READ tint NOTIFY indicatorChanged)
    Q_PROPERTY(QString help READ help NOTIFY indicatorChanged)

public:
    using ViewModel::ViewModel;

    const QString& trackID() const { return trackID_; }
    void setTrackID(const QString& id);
    const QString& downloadState() const { return downloadState_; }
    void setDownloadState(const QString& state);
    bool removedRemotely() const { return removedRemotely_; }
    void setRemovedRemotely(bool removed);

    bool ring() const { return indicator_.kind == DownloadIndicatorRules::Indicator::Kind::ring; }
    double fraction() const { return indicator_.fraction; }
    QString symbol() const { return indicator_.symbol; }
    int tint() const { return int(indicator_.tint); }
    QString help() const { return indicator_.help; }

signals:
    void inputChanged();
    void indicatorChanged();

private:
    void attach(AppContext& context) override;
    void follow();

    QString trackID_;
    QString downloadState_;
    bool removedRemotely_ = false;
    DownloadIndicatorRules::Indicator indicator_;
};

} // namespace lyrelle
