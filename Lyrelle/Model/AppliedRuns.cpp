/*
 * Keeps the highest run number per field: once run 5 has written, run 4 is refused but run 5 may
 * write again.
 */
#include "Model/AppliedRuns.hpp"

namespace lyrelle {

bool AppliedRuns::admit(std::string_view field, std::uint64_t run) {
    const auto found = newest_.find(field);
    if (found == newest_.end()) {
        newest_.emplace(field, run);
        return true;
    }
    if (run < found->second) {
        return false;
    }
    found->second = run;
    return true;
}

} // namespace lyrelle
