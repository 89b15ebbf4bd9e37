// The application model's sign-in flows (browser pairing, passkey), completing a sign-in, and
// signing out.

#include "Model/AppModel.hpp"
#include "Model/OpenSession.hpp"
#include "Model/PasskeyFailure.hpp"
#include "Model/PasskeySignIn.hpp"
#include "Model/ServerURLRule.hpp"
#include "Server/APIClient.hpp"
#include "Server/AuthService.hpp"
#include "Server/TransportError.hpp"
#include "Storage/DownloadManager.hpp"

namespace lyrelle {
namespace {

const QString unreachableText = QStringLiteral("Le serveur est injoignable. Vérifiez votre connexion.");

// None for a cancelled flow, which shows nothing.
std::optional<QString> browserFailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError&) {
        return std::nullopt;
    } catch (const APIError& error) {
        if (error.kind() == APIError::Kind::offline) {
            return unreachableText;
        }
        if (error.kind() == APIError::Kind::http) {
            switch (error.status()) {
            case 403:
                return QStringLiteral("La demande a été refusée dans le navigateur.");
            case 410:
                return QStringLiteral("Le code a expiré. Recommencez.");
            case 429:
                return QStringLiteral("Trop de tentatives. Réessayez dans quelques minutes.");
            default:
                break;
            }
        }
    } catch (...) {
    }
    return QStringLiteral("La connexion a échoué : ") + AppModel::errorMessage(failure);
}

std::optional<QString> passkeyFailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError&) {
        return std::nullopt;
    } catch (const PasskeyFailure& error) {
        if (error.kind() == PasskeyFailure::Kind::cancelled) {
            return std::nullopt;
        }
        if (error.kind() == PasskeyFailure::Kind::notAssociated) {
            return QStringLiteral("Cette copie de l’application ne peut pas utiliser les clés d’accès de ") +
                   QString::fromStdString(error.detail()) +
                   QStringLiteral(" (seules les clés de sécurité enregistrées pour ce serveur sont "
                                  "acceptées). Utilisez « Associer avec le navigateur ».");
        }
    } catch (const APIError& error) {
        if (error.kind() == APIError::Kind::offline) {
            return unreachableText;
        }
        if (error.kind() == APIError::Kind::http && error.status() == 401) {
            return QStringLiteral("Connexion refusée : cette clé d’accès n’est pas reconnue.");
        }
    } catch (...) {
    }
    return QStringLiteral("La connexion par clé d’accès a échoué : ") + AppModel::errorMessage(failure);
}

} // namespace

template <class Flow, class Failure> void AppModel::runSignIn(Flow flow, Failure failureText) {
    // Without the client start-up has not finished; the flow then reads `api_`, set once for good.
    if (signingIn_ || !api_) {
        return;
    }
    setSignInError(std::nullopt);
    setSigningIn(true);
    // The previous flow has posted its end already; joining it here waits at most for its return.
    signInFlow_ = std::jthread([this, flow = std::move(flow), failureText](std::stop_token stop) {
        try {
            const Account account = flow(stop);
            postToMain(this, [account](AppModel& model) { model.finishSignIn(account); });
        } catch (...) {
            postToMain(this, [text = failureText(std::current_exception())](AppModel& model) {
                model.setDeviceLink(std::nullopt);
                if (text) {
                    model.setSignInError(text);
                }
                model.setSigningIn(false);
            });
        }
    });
}

void AppModel::finishSignIn(const Account& account) {
    setDeviceLink(std::nullopt);
    completeSignIn(account, [this] { setSigningIn(false); });
}

void AppModel::signInWithBrowser() {
    runSignIn(
        [this](std::stop_token stop) {
            AuthService auth(*api_, clock_, sleeper_);
            const WireDeviceStart start = auth.startDeviceLink(stop);
            postToMain(this, [start](AppModel& model) {
                model.setDeviceLink(start);
                model.openVerificationURL(start.verificationUrl);
            });
            return auth.awaitDeviceLink(start, stop);
        },
        browserFailureText);
}

void AppModel::openVerificationURL(const std::string& url) {
    const QUrl page(QString::fromStdString(url), QUrl::StrictMode);
    const bool web = page.isValid() &&
                     (page.scheme() == QStringLiteral("https") || page.scheme() == QStringLiteral("http"));
    // Without the client start-up has not finished, and no pairing can be under way.
    if (web && api_ && mayOpenVerificationURL(url, api_->baseURL())) {
        openURL_(page);
    }
}

void AppModel::signInWithPasskey() {
    runSignIn(
        [this](std::stop_token stop) {
            AuthService auth(*api_, clock_, sleeper_);
            const PasskeyChallenge challenge = auth.passkeyChallenge(stop);
            const PasskeyAssertion assertion =
                passkeys_->assertPasskey(challenge.challenge, challenge.relyingParty, api_->baseURL(), stop);
            return auth.passkeyVerify(challenge, assertion, stop);
        },
        passkeyFailureText);
}

void AppModel::cancelSignIn() {
    signInFlow_.request_stop();
}

void AppModel::completeSignIn(const Account& account, std::function<void()> done) {
    const auto finish = [done = std::move(done)] {
        if (done) {
            done();
        }
    };
    if (open_ && account_ && account_->id == account.id) {
        // The same account again, typically after its session expired: keep the session, its store
        // and its tasks, and let what the expiry held back run.
        setSessionExpired(false);
        setAccount(account);
        open_->work->post([session = open_->session] { session->downloads().clearAuthBlock(); });
        performSync(false, finish);
        return;
    }
    if (open_) {
        // The work queue runs in order: the old session is closed before the new one opens.
        teardownSession();
    }
    openSession(account);
    finish();
}

void AppModel::signOut() {
    if (!api_) {
        return;
    }
    teardownSession();
    // After the session's close on the same queue: the server hears of it once the library is shut.
    // The welcome screen shows once the credential is forgotten, without waiting for the server.
    work_->post([this, &api = *api_, stop = stopping_.get_token()] {
        AuthService(api, clock_, sleeper_).signOut(stop, [this] {
            postToMain(this, [](AppModel& model) {
                model.setSessionExpired(false);
                model.setPhase(Phase::signedOut);
            });
        });
    });
}

} // namespace lyrelle
