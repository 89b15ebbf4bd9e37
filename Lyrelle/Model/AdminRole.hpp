#pragma once

#include "Model/AppModel.hpp"

namespace lyrelle {

// Whether the signed-in account may run administration operations; each checks when it starts and
// ends silently otherwise.
inline bool isAdministrator(const AppModel& app) {
    return app.account() && app.account()->isAdmin() && app.api();
}

} // namespace lyrelle
