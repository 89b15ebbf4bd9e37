/*
 * Resets navigation through three setters on the application model, path first.
 */
#include "Model/OpenSection.hpp"

#include "Model/AppModel.hpp"

namespace lyrelle {

void openSection(AppModel& app, const SidebarItem& item) {
    app.setPath({});
    app.setSelection(item);
    app.setShowNowPlaying(false);
}

} // namespace lyrelle
