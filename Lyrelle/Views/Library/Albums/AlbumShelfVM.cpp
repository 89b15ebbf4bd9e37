/*
 * Resolves a card's row to its album and hands it to the actions controller; a row without an
 * album does nothing, and trigger names no row, so it follows menuFor.
 */
#include "Views/Library/Albums/AlbumShelfVM.hpp"

namespace lyrelle {

void AlbumShelfVM::open(int row) {
    if (const Album* chosen = albums_.album(row)) {
        actions_.openAlbum(*chosen);
    }
}

void AlbumShelfVM::play(int row) {
    if (const Album* chosen = albums_.album(row)) {
        actions_.playAlbum(*chosen);
    }
}

QVariantList AlbumShelfVM::menuFor(int row) {
    const Album* chosen = albums_.album(row);
    return chosen ? actions_.openMenu(*chosen) : QVariantList();
}

void AlbumShelfVM::trigger(int entry, int child) {
    actions_.trigger(entry, child);
}

} // namespace lyrelle
