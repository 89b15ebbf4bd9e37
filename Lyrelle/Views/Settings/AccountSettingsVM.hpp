#pragma once

#include "Base/SerialQueue.hpp"
#include "Model/KeyedTask.hpp"
#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <string>

namespace lyrelle {

class AppContext;
class SessionListModel;

// The account settings page: who is signed in, on which server and in which state, the sessions
// open on the account, sign-out and the version.
//
// The sessions are asked of the server each time the page shows and whenever the online state
// changes while it shows, only while online with a session that has not expired; the newest load
// wins, and a failed or unreadable answer leaves the list as it was. They belong to one account:
// when another account (or none) is signed in, the list empties at once and, while the page shows,
// is asked for again.
//
// Threading: main thread only; the request runs on a thread of the page's own.
class AccountSettingsVM : public lyrelle::ViewModel {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Settings/SessionListModel.hpp")
    QML_ELEMENT
    // The page is on screen.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    Q_PROPERTY(QString name READ name NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    Q_PROPERTY(QString role READ role NOTIFY accountChanged)
    Q_PROPERTY(QString server READ server NOTIFY serverChanged)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool expired READ expired NOTIFY stateChanged)
    Q_PROPERTY(lyrelle::SessionListModel* sessions READ sessions CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    explicit AccountSettingsVM(QObject* parent = nullptr);
    ~AccountSettingsVM() override;

    bool shown() const { return shown_; }
    void setShown(bool shown);

    bool signedIn() const;
    QString name() const;
    QString email() const;
    QString role() const;
    QString server() const;
    QString state() const;
    bool expired() const;
    SessionListModel* sessions() const { return sessions_.get(); }
    QString version() const;

    // Signs out, as the confirmation's button does.
    Q_INVOKABLE void signOut();

signals:
    void shownChanged();
    void accountChanged();
    void serverChanged();
    void stateChanged();

private:
    void attach(AppContext& context) override;
    void followAccount();
    void followOnline();
    // Starts a load unless one for the same online state and account runs.
    void load();

    bool shown_ = false;
    // The account the list belongs to; empty without one.
    std::string accountID_;
    std::unique_ptr<SessionListModel> sessions_;
    KeyedTask loads_;
    // Last, so that its thread stops before the rest goes.
    SerialQueue requests_{"lyrelle.views.sessions"};
};

} // namespace lyrelle
