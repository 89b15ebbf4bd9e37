// The view tests run headless on the offscreen platform.

#include "Views/ViewTestMain.hpp"

int main(int argc, char** argv) {
    return lyrelle::test::runViewTests(argc, argv, "offscreen");
}
