#include "Server/APIError.hpp"

#include <nlohmann/json.hpp>
#include <optional>

namespace lyrelle {
namespace {

std::string describe(APIError::Kind kind, int status, const std::string& code, const std::string& message) {
    switch (kind) {
    case APIError::Kind::http:
        return "http " + std::to_string(status) + " " + code + ": " + message;
    case APIError::Kind::offline:
        return "offline";
    case APIError::Kind::unauthenticated:
        return "unauthenticated";
    case APIError::Kind::invalidResponse:
        break;
    }
    return "invalid response";
}

struct Envelope {
    std::optional<std::string> code;
    std::optional<std::string> message;
};

// A string member; none when absent or null; nullopt-of-optional when of another type.
std::optional<std::optional<std::string>> stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::optional<std::string>{};
    }
    if (!found->is_string()) {
        return std::nullopt;
    }
    return std::optional<std::string>{found->get<std::string>()};
}

std::optional<Envelope> envelopeOf(std::string_view body) {
    const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto error = document.find("error");
    if (error == document.end() || error->is_null()) {
        return Envelope{};
    }
    if (!error->is_object()) {
        return std::nullopt;
    }
    const auto code = stringMember(*error, "code");
    const auto message = stringMember(*error, "message");
    if (!code || !message) {
        return std::nullopt;
    }
    return Envelope{*code, *message};
}

} // namespace

std::string APIError::localizedDescription() const {
    switch (kind_) {
    case Kind::http:
        return "Le serveur a répondu " + std::to_string(status_) + ".";
    case Kind::offline:
        return "Serveur injoignable.";
    case Kind::unauthenticated:
        return "Session expirée.";
    case Kind::invalidResponse:
        break;
    }
    return "Le serveur a envoyé une réponse illisible.";
}

APIError::APIError(Kind kind, int status, std::string code, std::string message)
    : Error(describe(kind, status, code, message)), kind_(kind), status_(status), code_(std::move(code)),
      message_(std::move(message)) {}

APIError APIError::http(int status, std::string code, std::string message) {
    return APIError(Kind::http, status, std::move(code), std::move(message));
}

APIError APIError::fromAnswer(int status, std::string_view body) {
    const Envelope envelope = envelopeOf(body).value_or(Envelope{});
    const std::string number = std::to_string(status);
    return http(status, envelope.code.value_or("http_" + number),
                envelope.message.value_or("HTTP " + number));
}

} // namespace lyrelle
