#include "Storage/DownloadFailure.hpp"

#include <string>

namespace lyrelle {
namespace {

std::string describe(DownloadFailure::Case errorCase, int status) {
    switch (errorCase) {
    case DownloadFailure::Case::http:
        return "download answered HTTP " + std::to_string(status);
    case DownloadFailure::Case::notFound:
        return "download not found";
    case DownloadFailure::Case::integrity:
        return "downloaded file does not match its digest";
    case DownloadFailure::Case::assetChanged:
        return "file changed on the server";
    case DownloadFailure::Case::noAsset:
        return "no file for the track";
    }
    return "download failure";
}

} // namespace

DownloadFailure::DownloadFailure(Case errorCase, int status)
    : Error(describe(errorCase, status)), case_(errorCase), status_(status) {}

} // namespace lyrelle
