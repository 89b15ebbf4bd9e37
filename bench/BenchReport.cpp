#include "BenchReport.hpp"

#include <charconv>
#include <cstdio>
#include <string>

namespace lyrelle::bench {
namespace {

std::string number(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

} // namespace

void report(std::string_view name, double value, std::string_view unit, double reference,
            std::string_view targetOp, double target) {
    const double ratio = reference > 0 ? value / reference : 0;
    const std::string line = std::string(name) + ": " + number(value) + " " + std::string(unit) +
                             " (reference: " + number(reference) + " " + std::string(unit) +
                             ", ratio: " + number(ratio) + ", target: " + std::string(targetOp) + " " +
                             number(target) + ")\n";
    std::fputs(line.c_str(), stdout);
}

} // namespace lyrelle::bench
