#pragma once

#include <string>

namespace lyrelle {

// A random (version 4) UUID in lower-case text, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string makeUuid();

} // namespace lyrelle
