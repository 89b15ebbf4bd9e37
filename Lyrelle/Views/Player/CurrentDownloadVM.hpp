#pragma once

#include "Model/KeyedTask.hpp"
#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/Track.hpp"
#include "Views/Player/CurrentDownloadRules.hpp"
#endif

namespace lyrelle {

class AppContext;
class StoreBridge;

// What the current track's download button shows: the store's copy of the track `trackID`, loaded
// again after every change of the library, and the running download of it.
//
// Between two loads the button keeps showing its last copy, so that it does not flicker; a click
// then acts only on the track `trackID` names: while the copy is another track's, the click waits
// for that track's copy and acts on it once loaded (nothing when the id changes again first).
//
// Threading: main thread only.
class CurrentDownloadVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackID READ trackID WRITE setTrackID NOTIFY trackIDChanged)
    // "none", "ring", "downloaded" or "offer".
    Q_PROPERTY(QString kind READ kind NOTIFY buttonChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY buttonChanged)
    Q_PROPERTY(QString help READ help NOTIFY buttonChanged)

public:
    explicit CurrentDownloadVM(QObject* parent = nullptr);
    ~CurrentDownloadVM() override;

    const QString& trackID() const { return trackID_; }
    void setTrackID(const QString& id);
    QString kind() const;
    double fraction() const { return button_.fraction; }
    const QString& help() const { return button_.help; }
    // Reads go through `bridge` instead of the session's from the next load on. Outlives this.
    void setStoreBridge(StoreBridge& bridge) { bridge_ = &bridge; }

    // The button's action: downloads the track `trackID` names, now or once its copy is loaded.
    Q_INVOKABLE void download();

signals:
    void trackIDChanged();
    void buttonChanged();

private:
    void attach(AppContext& context) override;
    void load();
    void apply(std::uint64_t run, std::optional<Track> track);
    void follow();
    bool downloadLoaded();

    QString trackID_;
    KeyedTask task_;
    std::unique_ptr<StoreBridge> sessionBridge_;
    StoreBridge* bridge_ = nullptr;
    std::optional<Track> track_;
    // A click made while the copy was another track's.
    bool downloadWaiting_ = false;
    CurrentDownloadRules::Button button_;
};

} // namespace lyrelle
