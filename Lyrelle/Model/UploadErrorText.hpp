#pragma once

#include <QString>
#include <optional>
#include <string>

namespace lyrelle {

// Why the server refused an upload, in French, from the upload's error code and detail: the codes
// the server documents have their own text; another code gives the detail when there is one, else
// the code itself; with neither, "erreur inconnue".
QString uploadErrorText(const std::optional<std::string>& errorCode,
                        const std::optional<std::string>& errorDetail);

} // namespace lyrelle
