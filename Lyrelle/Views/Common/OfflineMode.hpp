#pragma once

namespace lyrelle {

class AppActions;

// Chooses offline mode or leaves it: the setting, then the connectivity, and on leaving an account
// refresh (which syncs). Main thread.
void chooseOfflineMode(AppActions& actions, bool on);

} // namespace lyrelle
