#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace lyrelle {

// The newest run of a page's loader that has written each of the page's fields. Two runs may
// overlap and their store reads may answer in any order, so a field takes a run's value only when
// no newer run has written it already: a superseded run still fills what the newer one has not.
//
// Threading: main thread only (with the page that owns it).
class AppliedRuns {
public:
    // True, and `run` becomes the field's newest, unless a newer run wrote `field` before.
    bool admit(std::string_view field, std::uint64_t run);

private:
    std::map<std::string, std::uint64_t, std::less<>> newest_;
};

} // namespace lyrelle
