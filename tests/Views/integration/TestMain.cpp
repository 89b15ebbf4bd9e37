// The view tests that need a component of the system run headless on the offscreen platform too.

#include "Views/ViewTestMain.hpp"

int main(int argc, char** argv) {
    return lyrelle::test::runViewTests(argc, argv, "offscreen");
}
