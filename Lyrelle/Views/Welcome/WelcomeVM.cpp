/*
 * Computes the welcome screen's properties from the model and settings each time they are read,
 * keeping no copy of its own. attach funnels the signals of those sources into the single changed
 * signal, which makes QML read the properties again. User input runs the other way: starting and
 * reopening pass a guard on the current state and then go to the context's actions, while PIN and
 * account answers go directly to the model's passkey object.
 */
#include "Views/Welcome/WelcomeVM.hpp"

#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/PasskeySignIn.hpp"
#include "Model/ServerURLRule.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Welcome/WelcomeRules.hpp"

namespace lyrelle {

// A property that reads a further source needs that source's signal connected here too, or QML
// keeps showing the old value.
void WelcomeVM::attach(AppContext& context) {
    AppModel* app = context.app();
    connect(app, &AppModel::signingInChanged, this, &WelcomeVM::changed);
    connect(app, &AppModel::deviceLinkChanged, this, &WelcomeVM::changed);
    connect(app, &AppModel::signInErrorChanged, this, &WelcomeVM::changed);
    connect(context.settings(), &AppSettings::serverURLChanged, this, &WelcomeVM::changed);
    connect(&app->passkeys(), &PasskeySignIn::promptChanged, this, &WelcomeVM::changed);
}

QString WelcomeVM::state() const {
    // Without a context the state is empty rather than "idle", which is what lets startPasskey and
    // startBrowser use context_ with no check of their own.
    if (!context_) {
        return {};
    }
    const AppModel& app = *context_->app();
    switch (WelcomeRules::state(app.signingIn(), app.deviceLink().has_value())) {
    case WelcomeRules::State::idle:
        return QStringLiteral("idle");
    case WelcomeRules::State::signingIn:
        return QStringLiteral("signingIn");
    case WelcomeRules::State::waiting:
        return QStringLiteral("waiting");
    }
    return {};
}

// The pointer reaches inside the optional that deviceLink() hands out, so callers read it at once
// and do not keep it.
const WireDeviceStart* WelcomeVM::link() const {
    if (!context_) {
        return nullptr;
    }
    const std::optional<WireDeviceStart>& shown = context_->app()->deviceLink();
    return shown ? &*shown : nullptr;
}

QString WelcomeVM::userCode() const {
    const WireDeviceStart* shown = link();
    return shown ? QString::fromStdString(shown->userCode) : QString();
}

QString WelcomeVM::pairingText() const {
    return context_ ? WelcomeRules::pairingText(context_->settings()->serverURL()) : QString();
}

QString WelcomeVM::verificationUrl() const {
    const WireDeviceStart* shown = link();
    return shown ? QString::fromStdString(shown->verificationUrl) : QString();
}

bool WelcomeVM::reopenable() const {
    // A non-null link implies that context_ is set, so the settings are read below without another
    // check.
    const WireDeviceStart* shown = link();
    // The address comes from the server: only a web page opens, never a file or another program.
    return shown && mayOpenVerificationURL(shown->verificationUrl,
                                           context_->settings()->serverURL().toString().toStdString());
}

QString WelcomeVM::errorText() const {
    return context_ ? context_->app()->signInError().value_or(QString()) : QString();
}

QString WelcomeVM::noteText() const {
    return context_ ? WelcomeRules::noteText(context_->settings()->serverURL()) : QString();
}

QString WelcomeVM::passkeyPrompt() const {
    if (!context_) {
        return {};
    }
    const PasskeySignIn& passkeys = context_->app()->passkeys();
    return WelcomeRules::passkeyPromptText(passkeys.prompt(), passkeys.pinRejected());
}

bool WelcomeVM::asksPin() const {
    return context_ && context_->app()->passkeys().prompt() == PasskeySignIn::Prompt::enterPin;
}

QStringList WelcomeVM::accounts() const {
    // Tied to the prompt and not to the list alone, so names are offered only while a choice is
    // being asked for.
    if (!context_ || context_->app()->passkeys().prompt() != PasskeySignIn::Prompt::chooseAccount) {
        return {};
    }
    return context_->app()->passkeys().accounts();
}

void WelcomeVM::startPasskey() {
    if (state() == QStringLiteral("idle")) {
        context_->actions()->signInWithPasskey();
    }
}

void WelcomeVM::startBrowser() {
    if (state() == QStringLiteral("idle")) {
        context_->actions()->signInWithBrowser();
    }
}

void WelcomeVM::reopenPage() {
    // Tested again at the call, since QML can invoke this whatever the view displays.
    if (reopenable()) {
        context_->actions()->openVerificationURL(verificationUrl());
    }
}

void WelcomeVM::cancelPairing() {
    if (!context_) {
        return;
    }
    context_->actions()->cancelSignIn();
    // Clearing the link removes the panel even if the flow is still ending: with signingIn still
    // true, the state goes from (true, true) "waiting" to (true, false) "signingIn", and becomes
    // "idle" only when signingIn turns false.
    context_->app()->setDeviceLink(std::nullopt);
}

void WelcomeVM::cancelSignIn() {
    if (context_) {
        context_->actions()->cancelSignIn();
    }
}

// The PIN is handed on and not kept here; passkeyPrompt reflects the outcome through prompt() and
// pinRejected().
void WelcomeVM::enterPin(const QString& pin) {
    if (context_) {
        context_->app()->passkeys().enterPin(pin);
    }
}

void WelcomeVM::chooseAccount(int index) {
    if (context_) {
        context_->app()->passkeys().chooseAccount(index);
    }
}

} // namespace lyrelle
