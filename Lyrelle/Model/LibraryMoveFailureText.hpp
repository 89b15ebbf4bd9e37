#pragma once

#include <QString>
#include <exception>

namespace lyrelle {

// What the user reads when moving the library folder failed: the missing room in French units, a
// target that is not empty, or any other failure's French description after a line that says
// nothing was deleted.
QString libraryMoveFailureText(const std::exception_ptr& failure);

} // namespace lyrelle
