#pragma once

namespace lyrelle::RingRules {

// The part of the ring drawn for `fraction`: at most all of it, at least a 2 % arc so that an empty
// ring still shows where it starts (NaN counts as empty).
double shown(double fraction);

} // namespace lyrelle::RingRules
