#pragma once

#include "Model/ShortcutSpec.hpp"

#include <QString>
#include <vector>

namespace lyrelle {

// A menu item that is no keyboard command but has a shortcut of its own, which the user cannot
// change: the shortcuts page gives no command its key.
struct FixedShortcut {
    QString actionId;
    QString title;
    ShortcutSpec shortcut;
};

// Every such item, in menu order.
const std::vector<FixedShortcut>& fixedShortcuts();
// The item of that action id; null for an item without a fixed shortcut.
const FixedShortcut* fixedShortcut(const QString& actionId);

} // namespace lyrelle
