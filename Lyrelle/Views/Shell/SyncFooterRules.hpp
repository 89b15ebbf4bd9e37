#pragma once

#include "Base/Timestamp.hpp"
#include "Views/Common/Tint.hpp"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <optional>

namespace lyrelle::SyncFooterRules {

// What the sync footer reads of the model and its settings.
struct Status {
    bool forcedOffline = false;
    bool sessionExpired = false;
    bool isOnline = false;
    bool syncing = false;
    std::int64_t pendingChanges = 0;
    std::optional<Timestamp> lastSync{};
};

// Gray when offline by choice, orange for an expired session, green online, else gray.
Tint dot(const Status& status);
// The status line, the first row that applies; the last sync's time as `locale` writes a short time
// in `zone`, never with a date.
QString text(const Status& status, const QLocale& locale, const QTimeZone& zone);
// The sync button works online with a valid session; the spinner replaces it while a pass runs.
bool canSync(const Status& status);

} // namespace lyrelle::SyncFooterRules
