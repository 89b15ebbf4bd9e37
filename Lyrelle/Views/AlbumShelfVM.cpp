/*
 * Resolves a card's row to its album and hands that to the actions controller; a row out of range
 * opens and plays nothing and gives an empty menu.
 */
#include "Views/AlbumShelfVM.hpp"

namespace lyrelle {

const Album* AlbumShelfVM::album(int row) const {
    const auto& all = albums_.albums();
    // Points into the model's own list: use it at once and do not keep it.
    return row >= 0 && std::size_t(row) < all.size() ? &all[std::size_t(row)] : nullptr;
}

void AlbumShelfVM::open(int row) {
    if (const Album* chosen = album(row)) {
        actions_.openAlbum(*chosen);
    }
}

void AlbumShelfVM::play(int row) {
    if (const Album* chosen = album(row)) {
        actions_.playAlbum(*chosen);
    }
}

QVariantList AlbumShelfVM::menuFor(int row) {
    const Album* chosen = album(row);
    return chosen ? actions_.openMenu(*chosen) : QVariantList();
}

void AlbumShelfVM::trigger(int entry, int child) {
    actions_.trigger(entry, child);
}

} // namespace lyrelle
