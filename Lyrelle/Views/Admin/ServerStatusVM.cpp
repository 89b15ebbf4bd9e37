/*
 * Polls the server's health and uploads on a background queue and publishes them to QML on the
 * main thread. attach posts a single task that loops over two requests and a sleep until the pane
 * stops it. The task builds the variant lists itself and hands them over with postToMain; the
 * setters then store them and signal only real differences.
 */
#include "Views/Admin/ServerStatusVM.hpp"

#include "Admin/AdminAPI.hpp"
#include "Model/AdminRole.hpp"
#include "Model/AppModel.hpp"
#include "Model/MainThread.hpp"
#include "Views/Admin/ServerStatusRules.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/DateTexts.hpp"

#include <QTimeZone>
#include <QVariantMap>

namespace lyrelle {
namespace {

using namespace ServerStatusRules;

QVariantList cardValues(const ServerHealth& health) {
    QVariantList cards;
    for (const Card& card : healthCards(health)) {
        QVariantList lines;
        for (const Line& line : card.lines) {
            lines.append(QVariantMap{{"text", line.text}, {"tint", int(line.tint)}});
        }
        cards.append(QVariantMap{{"title", card.title},
                                 {"good", card.good},
                                 {"summary", card.summary},
                                 {"usedShare", card.usedShare.value_or(-1.0)},
                                 {"lines", lines}});
    }
    return cards;
}

QVariantList uploadValues(const std::vector<ServerUpload>& uploads) {
    QVariantList rows;
    // The zone as it is now, as the other pages read it.
    for (const UploadRow& row : uploadRows(uploads, DateTexts::frenchLocale(), QTimeZone::systemTimeZone())) {
        rows.append(QVariantMap{{"id", row.id},
                                {"symbol", row.symbol},
                                {"tint", int(row.tint)},
                                {"fileName", row.fileName},
                                {"detail", row.detail},
                                {"date", row.date}});
    }
    return rows;
}

} // namespace

ServerStatusVM::~ServerStatusVM() {
    // The stop must be requested before the members go: poller_ is destroyed first among them and
    // waits for its thread, whose loop ends only on a stop.
    stopping_.request_stop();
}

void ServerStatusVM::attach(AppContext& context) {

    const AppModel& app = *context.app();
    if (!isAdministrator(app)) {
        return;
    }
    // What the task needs of the app is gathered here, before it starts. The sleeper is held by
    // address, so the app must outlast the task; the view model is reached only through the
    // guarded pointer.
    poller_.post([guard = QPointer(this), api = app.api(), sleeper = &app.sleeper(),
                  stop = stopping_.get_token()] {
        const AdminAPI admin(*api);
        do {
            try {
                const ServerHealth health = admin.health(stop);
                // The cards are posted before the uploads are requested, so that a failure of the
                // second request still leaves a fresh report on show.
                postToMain(guard, [cards = cardValues(health)](ServerStatusVM& vm) mutable {
                    vm.setCards(std::move(cards));
                });
                const std::vector<ServerUpload> uploads = admin.uploads("all", stop);
                postToMain(guard, [rows = uploadValues(uploads)](ServerStatusVM& vm) mutable {
                    vm.setUploads(std::move(rows));
                    vm.setError({});
                });
            } catch (...) {
                // An exception that arrives once a stop is requested ends the loop without an
                // error line.
                if (stop.stop_requested()) {
                    return;
                }
                // The text is made inside the handler, where current_exception still refers to the
                // failure. The earlier cards and uploads stay in place beside it.
                postToMain(guard, [line = failureLine(std::current_exception())](ServerStatusVM& vm) mutable {
                    vm.setError(std::move(line));
                });
            }
        } while (sleeper->sleep(refreshInterval, stop));
    });
}

void ServerStatusVM::setCards(QVariantList cards) {
    // A refresh that brings equal values emits nothing, so bindings on the cards are not evaluated
    // again for it.
    if (cards != cards_) {
        cards_ = std::move(cards);
        emit cardsChanged();
    }
}

void ServerStatusVM::setUploads(QVariantList uploads) {
    if (uploads != uploads_) {
        uploads_ = std::move(uploads);
        emit uploadsChanged();
    }
}

void ServerStatusVM::setError(QString error) {
    if (error != error_) {
        error_ = std::move(error);
        emit errorChanged();
    }
}

} // namespace lyrelle
