#pragma once

#include "Model/ImportJob.hpp"
#include "Views/Common/Tint.hpp"

#include <QString>
#include <cstdint>

// How a job's row of the import pane looks. No shared state; every function may run on any thread.
namespace lyrelle::ImportRules {

struct Icon {
    const char* symbol;
    Tint tint;
};

// The first rule that holds: failed, duplicate, done, otherwise on its way.
Icon iconOf(const ImportJob& job);
// The progress bar shows while the job is not done and its size is known and above 0.
bool showsProgress(const ImportJob& job);
// "n sur m traités".
QString header(std::int64_t treated, std::int64_t total);

} // namespace lyrelle::ImportRules
