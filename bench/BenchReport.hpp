#pragma once

#include <string_view>

namespace lyrelle::bench {

// Prints one figure in the form every benchmark uses:
// "name: value unit (reference: value unit, ratio: value, target: op value)".
void report(std::string_view name, double value, std::string_view unit, double reference,
            std::string_view targetOp, double target);

} // namespace lyrelle::bench
