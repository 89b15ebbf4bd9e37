#pragma once

#include "Base/Json.hpp"

namespace lyrelle {

// The answer to writes whose body nothing reads: any JSON value decodes to it. A body that is not
// JSON at all still fails, in the parser, before this type is reached.
struct WireOK {
    static WireOK fromJson(const Json&) { return {}; }
};

} // namespace lyrelle
