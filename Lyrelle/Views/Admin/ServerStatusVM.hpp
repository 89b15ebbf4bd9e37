#pragma once

#include "Base/SerialQueue.hpp"
#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <stop_token>

namespace lyrelle {

class AppContext;

// The server status pane: the server's last health report as three cards and its most recent
// uploads, refreshed every 10 seconds from the moment the context is set until the pane goes. An
// account that is not an administrator's gets no request at all.
//
// Threading: main thread only; the refreshes run on a thread of the pane's own, which the destructor
// stops and joins (a request on its way is cancelled).
class ServerStatusVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY cardsChanged)
    // Each card: title, good, summary, usedShare (-1: no bar) and lines (each text and tint).
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    // Each row: id, symbol, tint, fileName, detail and date.
    Q_PROPERTY(QVariantList uploads READ uploads NOTIFY uploadsChanged)
    // The failure of the last refresh; empty once one succeeds.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    using ViewModel::ViewModel;
    ~ServerStatusVM() override;

    bool hasReport() const { return !cards_.isEmpty(); }
    const QVariantList& cards() const { return cards_; }
    const QVariantList& uploads() const { return uploads_; }
    const QString& error() const { return error_; }

signals:
    void cardsChanged();
    void uploadsChanged();
    void errorChanged();

private:
    // The refreshes start.
    void attach(AppContext& context) override;
    void setCards(QVariantList cards);
    void setUploads(QVariantList uploads);
    void setError(QString error);

    QVariantList cards_;
    QVariantList uploads_;
    QString error_;
    std::stop_source stopping_;
    // Last, so that its thread stops before the rest goes.
    SerialQueue poller_{"lyrelle.admin.status"};
};

} // namespace lyrelle
