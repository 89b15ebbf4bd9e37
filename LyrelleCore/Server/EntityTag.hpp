#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lyrelle {

// The entity tag under which the server streams a file: its asset id between double quotes, as
// "If-Range" carries it. None when the id cannot stand between the quotes (empty, a quote, a control
// character): such an id could end the header line and add a header of the server's choosing.
std::optional<std::string> assetEntityTag(std::string_view assetID);

} // namespace lyrelle
