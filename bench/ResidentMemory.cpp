/*
 * Takes the resident page count from the second field of /proc/self/statm and multiplies it by the
 * page size.
 */
#include "ResidentMemory.hpp"

#include <fstream>
#include <unistd.h>

namespace lyrelle::bench {

std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

} // namespace lyrelle::bench
