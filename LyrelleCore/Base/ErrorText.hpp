#pragma once

#include <exception>
#include <string>

namespace lyrelle {

// The French text a user may read for any caught error: the system's error types word themselves,
// the operating system's errors are worded by their error number, and a developer's text (`what`)
// never reaches the user.
std::string localizedDescription(const std::exception_ptr& error);

} // namespace lyrelle
