#pragma once

#include "Model/SidebarItem.hpp"

namespace lyrelle {

class AppModel;

// Shows `item`'s page at the root of the detail column: the navigation path empties, the item is
// selected and the now-playing panel closes, in this order. Main thread.
void openSection(AppModel& app, const SidebarItem& item);

} // namespace lyrelle
