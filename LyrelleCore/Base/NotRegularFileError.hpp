#pragma once

#include "Base/Error.hpp"

namespace lyrelle {

// A path whose bytes were to be read names something other than a regular file: a folder, a pipe,
// a device.
class NotRegularFileError : public Error {
public:
    NotRegularFileError() : Error("not a regular file") {}
    std::string localizedDescription() const override { return "Ce n’est pas un fichier ordinaire."; }
    bool operator==(const NotRegularFileError&) const { return true; }
};

} // namespace lyrelle
