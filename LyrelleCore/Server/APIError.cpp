/*
 * Builds the errors that API requests end in, above all the one made from an answer outside 2xx.
 * fromAnswer passes the body to envelopeOf, which parses it, reads its two texts through
 * stringMember and cleans them; whatever is absent is replaced by a text made from the status. The
 * constructor has describe compose the technical text for the base class, while
 * localizedDescription words the same kinds in French for the user.
 */
#include "Server/APIError.hpp"

#include "Base/Json.hpp"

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

// An empty member means that the text was absent or null. A body of the wrong shape gives no
// Envelope at all.
struct Envelope {
    std::optional<std::string> code;
    std::optional<std::string> message;
};

// A string member; none when absent or null; nullopt-of-optional when of another type.
std::optional<std::optional<std::string>> stringMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        // The type must be spelled out: a plain std::nullopt would empty the outer optional and so
        // report a wrong type instead of an absent member.
        return std::optional<std::string>{};
    }
    if (!found->is_string()) {
        return std::nullopt;
    }
    return std::optional<std::string>{found->get<std::string>()};
}

// A text of the server as error texts and the log may carry it: control characters (C0, DEL, C1;
// line breaks and terminal escapes among them) removed, the rest kept, cut to a bound at a
// character boundary.
std::string cleaned(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < APIError::maxServerTextBytes; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            continue;
        }
        // In UTF-8 the C1 controls are the byte pairs C2 80 to C2 9F, so both bytes are dropped
        // together. C2 A0, a no-break space, is kept.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        out += text[i];
    }
    if (out.size() >= APIError::maxServerTextBytes) {
        out.resize(APIError::maxServerTextBytes);
        // Back to the start of the last, possibly cut, character; a whole one is kept.
        std::size_t start = out.size();
        while (start > 0 && (static_cast<unsigned char>(out[start - 1]) & 0xC0) == 0x80) {
            --start;
        }
        if (start > 0) {
            const auto lead = static_cast<unsigned char>(out[start - 1]);
            const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            // With 511 ASCII bytes before "é" (C3 A9), the cut leaves C3 alone: one byte where its
            // lead asks for two, so the text shrinks to 511. After 510 ASCII bytes both fit and
            // stay.
            if (out.size() - (start - 1) < length) {
                out.resize(start - 1);
            }
        }
    }
    return out;
}

std::optional<Envelope> envelopeOf(std::string_view body) {
    Json document;
    try {
        document = json::parse(body);
    } catch (const JsonError&) {
        return std::nullopt;
    }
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
    // One member of the wrong type discards the other too: {"code":"x","message":5} yields no
    // envelope, and both texts fall back.
    if (!code || !message) {
        return std::nullopt;
    }
    // A text made up only of control characters becomes empty but still counts as present, so
    // fromAnswer does not replace it.
    const auto clean = [](const std::optional<std::string>& text) {
        return text ? std::optional<std::string>(cleaned(*text)) : std::nullopt;
    };
    return Envelope{clean(*code), clean(*message)};
}

} // namespace

// Only the status number is shown; the server's code and message stay out of this text.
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

// The base class is initialised before the members, so describe reads code and message before the
// moves empty them.
APIError::APIError(Kind kind, int status, std::string code, std::string message)
    : Error(describe(kind, status, code, message)), kind_(kind), status_(status), code_(std::move(code)),
      message_(std::move(message)) {}

APIError APIError::http(int status, std::string code, std::string message) {
    return APIError(Kind::http, status, std::move(code), std::move(message));
}

// A 404 with {"error":{"code":"gone"}} keeps the code "gone" and gets the message "HTTP 404"; with
// an HTML body the code becomes "http_404" as well.
APIError APIError::fromAnswer(int status, std::string_view body) {
    const Envelope envelope = envelopeOf(body).value_or(Envelope{});
    const std::string number = std::to_string(status);
    return http(status, envelope.code.value_or("http_" + number),
                envelope.message.value_or("HTTP " + number));
}

} // namespace lyrelle
