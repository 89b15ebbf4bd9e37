// The drag tests run real QML on Qt's minimal platform, whose drag is the in-process one: a drag
// runs its own event loop inside `QDrag::exec` until the button is released, as on a desktop, where
// the offscreen platform ends every drag at once.

#include "Views/ViewTestMain.hpp"

int main(int argc, char** argv) {
    return lyrelle::test::runViewTests(argc, argv, "minimal");
}
