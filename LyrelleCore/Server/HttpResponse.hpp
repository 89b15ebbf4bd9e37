#pragma once

#include "Server/HttpHeaders.hpp"

#include <string>

namespace lyrelle {

// A received answer. A status outside 100-599 means the answer was not HTTP.
struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    std::string body;

    bool isHTTP() const { return status >= 100 && status <= 599; }
};

} // namespace lyrelle
