#pragma once

#include "Base/Error.hpp"

namespace lyrelle {

// Why a download's transfer failed on the server's or the file's side. It carries no text: the
// download manager words each case for the user. Two failures are equal when case and status are.
class DownloadFailure : public Error {
public:
    enum class Case {
        http,         // the server answered an unexpected status; payload: the status
        notFound,     // the track is unknown here, or the server answered 404
        integrity,    // the received file's size or digest differs from the catalogue's
        assetChanged, // the server's file is another one than the catalogue announces
        noAsset,      // the catalogue has no file for the track
    };

    static DownloadFailure http(int status) { return DownloadFailure(Case::http, status); }
    static DownloadFailure notFound() { return DownloadFailure(Case::notFound, 0); }
    static DownloadFailure integrity() { return DownloadFailure(Case::integrity, 0); }
    static DownloadFailure assetChanged() { return DownloadFailure(Case::assetChanged, 0); }
    static DownloadFailure noAsset() { return DownloadFailure(Case::noAsset, 0); }

    Case errorCase() const { return case_; }
    // For http; 0 otherwise.
    int status() const { return status_; }
    std::string localizedDescription() const override;

    friend bool operator==(const DownloadFailure& a, const DownloadFailure& b) {
        return a.case_ == b.case_ && a.status_ == b.status_;
    }

private:
    DownloadFailure(Case errorCase, int status);

    Case case_;
    int status_;
};

} // namespace lyrelle
