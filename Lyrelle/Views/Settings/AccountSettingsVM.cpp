/*
 * Backs the account page with texts read from the model at each call and a session list loaded
 * from the server. Model signals are passed on so that QML reads the texts again, and some of them
 * also call load. A load starts as a keyed run, makes its blocking request on the page's own queue
 * and posts the rows back to the main thread. The visible flag, the account ID and the run's stop
 * token decide whether a request starts and whether its answer still counts.
 */
#include "Views/Settings/AccountSettingsVM.hpp"

#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Server/APIClient.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/DateTexts.hpp"
#include "Views/Settings/AccountSettingsRules.hpp"
#include "Views/Settings/SessionListModel.hpp"
#include "Views/Settings/SessionRow.hpp"

#include <QTimeZone>

namespace lyrelle {

namespace {

// Turns an empty build value into a missing one. The pointer is read at once, so it must not be
// null.
std::optional<QString> configured(const char* value) {
    return *value ? std::optional(QString::fromUtf8(value)) : std::nullopt;
}

} // namespace

// The list model is made with the page, so the constant sessions property has its object before
// any context arrives.
AccountSettingsVM::AccountSettingsVM(QObject* parent)
    : ViewModel(parent),
      sessions_(std::make_unique<SessionListModel>(DateTexts::frenchLocale(), QTimeZone::systemTimeZone())) {}

AccountSettingsVM::~AccountSettingsVM() {
    // A request under way ends at once, so that the thread joins without waiting for the server.
    loads_.cancel();
}

void AccountSettingsVM::attach(AppContext& context) {
    AppModel* app = context.app();
    connect(app, &AppModel::accountChanged, this, &AccountSettingsVM::followAccount);
    connect(app, &AppModel::isOnlineChanged, this, &AccountSettingsVM::followOnline);
    connect(app, &AppModel::sessionExpiredChanged, this, &AccountSettingsVM::stateChanged);
    connect(context.settings(), &AppSettings::serverURLChanged, this, &AccountSettingsVM::serverChanged);
    // Recorded before load, which puts it in the key; followAccount later compares against it to
    // tell another account from a mere update.
    accountID_ = app->account() ? app->account()->id : std::string();
    load();
}

void AccountSettingsVM::setShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    // Set before load, which returns at once for a hidden page: hiding therefore only cancels,
    // while showing cancels and starts again.
    shown_ = shown;
    emit shownChanged();
    // Each showing asks afresh; a hidden page waits for nothing.
    loads_.cancel();
    load();
}

// Guards the getters below, which dereference the account and may be read before a context is set.
bool AccountSettingsVM::signedIn() const {
    return context_ && context_->app()->account().has_value();
}

QString AccountSettingsVM::name() const {
    return signedIn() ? QString::fromStdString(context_->app()->account()->displayName) : QString();
}

QString AccountSettingsVM::email() const {
    return signedIn() ? QString::fromStdString(context_->app()->account()->email) : QString();
}

QString AccountSettingsVM::role() const {
    return signedIn() ? AccountSettingsRules::roleText(*context_->app()->account()) : QString();
}

QString AccountSettingsVM::server() const {
    return context_ ? context_->settings()->serverURL().toString() : QString();
}

QString AccountSettingsVM::state() const {
    return context_ ? AccountSettingsRules::stateText(expired(), context_->app()->isOnline()) : QString();
}

bool AccountSettingsVM::expired() const {
    return context_ && context_->app()->sessionExpired();
}

QString AccountSettingsVM::version() const {
    return AccountSettingsRules::versionText(configured(LYRELLE_VERSION), configured(LYRELLE_BUILD_NUMBER));
}

void AccountSettingsVM::signOut() {
    if (context_) {
        context_->actions()->signOut();
    }
}

void AccountSettingsVM::followAccount() {
    const std::optional<Account>& account = context_->app()->account();
    // Nobody signed in counts as the empty ID, so signing out is also a change of account. A new
    // display name under the same ID keeps the list and only emits the signal.
    const std::string id = account ? account->id : std::string();
    if (id != accountID_) {
        // Another account's sessions are never shown, not even until the new list arrives.
        accountID_ = id;
        // Cancelled before the list is emptied, so that an answer for the previous account cannot
        // fill it again.
        loads_.cancel();
        sessions_->setRows({});
        load();
    }
    emit accountChanged();
}

void AccountSettingsVM::followOnline() {
    emit stateChanged();
    load();
}

void AccountSettingsVM::load() {
    if (!shown_ || !context_) {
        return;
    }
    AppModel& app = *context_->app();
    // For account "42" the key goes from "online-42" to "offline-42" when the connection drops, so
    // the change is not taken for the load already running.
    const QString key = (app.isOnline() ? QStringLiteral("online-") : QStringLiteral("offline-")) +
                        QString::fromStdString(accountID_);
    loads_.start(key, [this, &app](const KeyedTask::Run& run) {
        APIClient* api = app.api();
        // An offline run ends here without a request and leaves the rows alone.
        if (!app.isOnline() || app.sessionExpired() || !app.account() || !api) {
            return;
        }
        // The worker does not use the page itself: it carries the client, the stop token and a
        // QPointer that turns null once the page is destroyed.
        requests_.post([api, stop = run.stop, guard = QPointer(this)] {
            try {
                SessionsPage page = api->get<SessionsPage>("me/sessions", {}, stop);
                postToMain(guard, [stop, rows = std::move(page.items)](AccountSettingsVM& vm) mutable {
                    // Tested on the main thread because a cancel can come after the answer was
                    // posted but before this runs, for example when the account changes in
                    // between.
                    if (!stop.stop_requested()) {
                        vm.sessions_->setRows(std::move(rows));
                    }
                });
            } catch (...) {
                // A failed or unreadable answer leaves the list as it was; the client has already
                // reported a refused session or an unreachable server.
            }
        });
    });
}

} // namespace lyrelle
