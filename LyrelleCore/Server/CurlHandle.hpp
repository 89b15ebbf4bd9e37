#pragma once

#include <curl/curl.h>
#include <memory>
#include <string>

namespace lyrelle {

// One owner for each libcurl handle type.
struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlFreeDeleter {
    void operator()(char* text) const { curl_free(text); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlText = std::unique_ptr<char, CurlFreeDeleter>;

// Initialises libcurl for the process on first use; every handle factory calls it. Thread-safe.
void ensureCurlInitialised();

CurlEasy makeCurlEasy();
CurlMulti makeCurlMulti();
CurlUrl makeCurlUrl();

// A header list handed to CURLOPT_HTTPHEADER; it must outlive the transfer that uses it.
class CurlHeaderList {
public:
    void append(const std::string& line);
    curl_slist* get() const { return list_.get(); }

private:
    std::unique_ptr<curl_slist, CurlSlistDeleter> list_;
};

} // namespace lyrelle
