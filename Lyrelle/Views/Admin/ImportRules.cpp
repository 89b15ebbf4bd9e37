/*
 * Turns the state of one import job into its row's icon and progress flag, and two counts into the
 * French header text.
 */
#include "Views/Admin/ImportRules.hpp"

namespace lyrelle::ImportRules {

Icon iconOf(const ImportJob& job) {
    // The order decides: a job both failed and done gets the red octagon, not the green check.
    if (job.failed) {
        return {"xmark.octagon.fill", Tint::red};
    }
    if (job.duplicate) {
        return {"doc.on.doc.fill", Tint::orange};
    }
    if (job.done) {
        return {"checkmark.circle.fill", Tint::green};
    }
    return {"arrow.up.circle", Tint::secondary};
}

bool showsProgress(const ImportJob& job) {
    return !job.done && job.total > 0;
}

QString header(std::int64_t treated, std::int64_t total) {
    return QString::number(treated) + QStringLiteral(" sur ") + QString::number(total) +
           QStringLiteral(" traités");
}

} // namespace lyrelle::ImportRules
