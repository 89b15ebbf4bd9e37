/*
 * Applies the choice through AppActions; the account refresh comes last, once connectivity is no
 * longer forced offline.
 */
#include "Views/Common/OfflineMode.hpp"

#include "Views/Common/AppActions.hpp"

namespace lyrelle {

void chooseOfflineMode(AppActions& actions, bool on) {
    actions.storeForcedOffline(on);
    actions.setConnectivityForcedOffline(on);
    if (!on) {
        actions.refreshAccount();
    }
}

} // namespace lyrelle
