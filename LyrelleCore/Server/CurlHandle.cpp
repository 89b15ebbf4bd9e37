/*
 * Creates owning libcurl handles. Each factory first makes sure the process-wide initialisation
 * has run, then turns a null result into std::bad_alloc, so a handle it returns is usable without
 * a null check.
 */
#include "Server/CurlHandle.hpp"

#include <new>
#include <stdexcept>

namespace lyrelle {

void ensureCurlInitialised() {
    // The function-local static runs curl_global_init once even when threads race here; its stored
    // result makes later calls throw again after a failure.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throw std::runtime_error(std::string("libcurl initialisation failed: ") + curl_easy_strerror(result));
    }
}

CurlEasy makeCurlEasy() {
    ensureCurlInitialised();
    CurlEasy handle(curl_easy_init());
    if (!handle) {
        throw std::bad_alloc();
    }
    return handle;
}

CurlMulti makeCurlMulti() {
    ensureCurlInitialised();
    CurlMulti handle(curl_multi_init());
    if (!handle) {
        throw std::bad_alloc();
    }
    return handle;
}

CurlUrl makeCurlUrl() {
    ensureCurlInitialised();
    CurlUrl handle(curl_url());
    if (!handle) {
        throw std::bad_alloc();
    }
    return handle;
}

void CurlHeaderList::append(const std::string& line) {
    curl_slist* extended = curl_slist_append(list_.get(), line.c_str());
    // A failed append leaves the old list intact, still owned by list_.
    if (!extended) {
        throw std::bad_alloc();
    }
    // curl_slist_append returns the head it was given unless the list was empty.
    if (!list_) {
        list_.reset(extended);
    }
}

} // namespace lyrelle
