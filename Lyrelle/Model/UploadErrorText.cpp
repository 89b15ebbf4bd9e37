/*
 * Looks the code up in a small fixed table, then falls back step by step to whatever else the
 * server sent.
 */
#include "Model/UploadErrorText.hpp"

#include <array>
#include <utility>

namespace lyrelle {

QString uploadErrorText(const std::optional<std::string>& errorCode,
                        const std::optional<std::string>& errorDetail) {
    // Several codes share one text on purpose of display; the accented texts are UTF-8, hence
    // fromUtf8 below.
    static constexpr std::array<std::pair<const char*, const char*>, 7> known{{
        {"not_audio", "ce n’est pas un fichier audio"},
        {"unsupported_type", "ce n’est pas un fichier audio"},
        {"undecodable", "fichier audio illisible"},
        {"no_audio_stream", "fichier audio illisible"},
        {"file_too_large", "fichier trop volumineux"},
        {"quota_exceeded", "quota de la bibliothèque atteint"},
        {"disk_full", "espace insuffisant sur le cluster"},
    }};
    if (errorCode) {
        for (const auto& [code, text] : known) {
            if (*errorCode == code) {
                return QString::fromUtf8(text);
            }
        }
    }
    // Reached with an unknown code or with none, so a detail without a code is shown too.
    if (errorDetail) {
        return QString::fromStdString(*errorDetail);
    }
    if (errorCode) {
        return QString::fromStdString(*errorCode);
    }
    return QStringLiteral("erreur inconnue");
}

} // namespace lyrelle
