/*
 * Turns a credential into its stored JSON object and back, nesting the account's own object.
 * Reading takes the required fields, then the optional expiry, and checks the server URL last.
 */
#include "Server/Credential.hpp"

#include <curl/curl.h>
#include <memory>

namespace lyrelle {

namespace {

bool isAbsoluteURL(const std::string& text) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    return url && curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
}

} // namespace

Json Credential::toJson() const {
    Json json = {
        {"serverURL", serverURL},
        {"sessionToken", sessionToken},
        {"csrfToken", csrfToken},
        {"account", account.toJson()},
    };
    // The key is left out, not written as null, when the expiry is unknown.
    if (expiresAt) {
        json["expiresAt"] = expiresAt->secondsSinceReferenceDate();
    }
    return json;
}

Credential Credential::fromJson(const Json& json) {
    Credential credential{
        .serverURL = json::required<std::string>(json, "serverURL"),
        .sessionToken = json::required<std::string>(json, "sessionToken"),
        .csrfToken = json::required<std::string>(json, "csrfToken"),
        .account = json::required<Account>(json, "account"),
        .expiresAt = std::nullopt,
    };
    if (const auto seconds = json::optional<double>(json, "expiresAt")) {
        credential.expiresAt = Timestamp::fromSecondsSinceReferenceDate(*seconds);
    }
    if (!isAbsoluteURL(credential.serverURL)) {
        throw JsonError("serverURL", "not an absolute URL");
    }
    return credential;
}

} // namespace lyrelle
