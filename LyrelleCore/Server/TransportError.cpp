/*
 * Sorts libcurl's many result codes into a few failure classes, and gives each class its
 * identifier, its French message and its verdict on whether the server is out of reach.
 * TransportError keeps the class beside the raw curl code and answers from the class alone. A new
 * class needs a place in each switch over NetErrorCode.
 */
#include "Server/TransportError.hpp"

#include <cerrno>
#include <curl/curl.h>
#include <string>

namespace lyrelle {

// The switch has no default, so compilers that check enum switches can point out a class added
// without a name. The class unknown and values outside the enum both end at the last return.
std::string_view name(NetErrorCode code) {
    switch (code) {
    case NetErrorCode::notConnectedToInternet:
        return "notConnectedToInternet";
    case NetErrorCode::cannotFindHost:
        return "cannotFindHost";
    case NetErrorCode::cannotConnectToHost:
        return "cannotConnectToHost";
    case NetErrorCode::networkConnectionLost:
        return "networkConnectionLost";
    case NetErrorCode::timedOut:
        return "timedOut";
    case NetErrorCode::dnsLookupFailed:
        return "dnsLookupFailed";
    case NetErrorCode::secureConnectionFailed:
        return "secureConnectionFailed";
    case NetErrorCode::serverCertificateUntrusted:
        return "serverCertificateUntrusted";
    case NetErrorCode::badServerResponse:
        return "badServerResponse";
    case NetErrorCode::unknown:
        break;
    }
    return "unknown";
}

NetErrorCode netErrorCodeForCurl(int curlCode, long osErrno) {
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return NetErrorCode::cannotFindHost;
    // The proxy's name failed here, not the server's, so it gets a class apart from
    // cannotFindHost, though both share one French message.
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NetErrorCode::dnsLookupFailed;
    // osErrno matters only for this code: ENETUNREACH means the system has no route to the
    // network, while a refusal such as ECONNREFUSED gives cannotConnectToHost.
    case CURLE_COULDNT_CONNECT:
        return osErrno == ENETUNREACH ? NetErrorCode::notConnectedToInternet
                                      : NetErrorCode::cannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return NetErrorCode::timedOut;
    // CURLE_GOT_NOTHING is a close without any answer, CURLE_PARTIAL_FILE a body shorter than
    // announced; both are treated like a broken send or receive.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return NetErrorCode::networkConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
        return NetErrorCode::secureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return NetErrorCode::serverCertificateUntrusted;
    case CURLE_WEIRD_SERVER_REPLY:
        return NetErrorCode::badServerResponse;
    default:
        return NetErrorCode::unknown;
    }
}

// For CURLE_OPERATION_TIMEDOUT classed as timedOut the text reads "transport error timedOut
// (Timeout was reached)".
TransportError::TransportError(NetErrorCode code, int curlCode)
    : Error("transport error " + std::string(name(code)) + " (" +
            curl_easy_strerror(static_cast<CURLcode>(curlCode)) + ")"),
      code_(code), curlCode_(curlCode) {}

std::string TransportError::localizedDescription() const {
    switch (code_) {
    case NetErrorCode::notConnectedToInternet:
        return "Pas de connexion au réseau.";
    case NetErrorCode::cannotFindHost:
    case NetErrorCode::dnsLookupFailed:
        return "Serveur introuvable.";
    case NetErrorCode::cannotConnectToHost:
        return "Connexion au serveur impossible.";
    case NetErrorCode::networkConnectionLost:
        return "La connexion au serveur a été perdue.";
    case NetErrorCode::timedOut:
        return "Le serveur ne répond pas.";
    case NetErrorCode::secureConnectionFailed:
        return "La connexion sécurisée au serveur a échoué.";
    case NetErrorCode::serverCertificateUntrusted:
        return "Le certificat du serveur n’est pas reconnu.";
    case NetErrorCode::badServerResponse:
        return "Le serveur a envoyé une réponse illisible.";
    case NetErrorCode::unknown:
        break;
    }
    return "Erreur réseau.";
}

bool TransportError::isOffline() const {
    switch (code_) {
    case NetErrorCode::notConnectedToInternet:
    case NetErrorCode::cannotFindHost:
    case NetErrorCode::cannotConnectToHost:
    case NetErrorCode::networkConnectionLost:
    case NetErrorCode::timedOut:
    case NetErrorCode::dnsLookupFailed:
    case NetErrorCode::secureConnectionFailed:
        return true;
    case NetErrorCode::serverCertificateUntrusted:
    case NetErrorCode::badServerResponse:
    case NetErrorCode::unknown:
        break;
    }
    return false;
}

// The type inside an exception_ptr shows only when it is rethrown. `failure` must not be null,
// which std::rethrow_exception does not allow; classes derived from CancelledError count too.
bool isCancellation(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace lyrelle
