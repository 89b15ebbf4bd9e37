/*
 * Checks that abbreviatedHomePath puts ~ for the home folder only at the start of a path.
 */
#include "Views/Common/HomePath.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

TEST(HomePathTest, ReplacesOnlyALeadingHomeFolder) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    // A match has to end at a folder boundary, so /home/al doesn't shorten /home/alice; a slash
    // after the home folder makes no difference. A home of / or an empty one leaves the path as it
    // is.
    const Case cases[] = {
        {"/home/al/Musique", "/home/al", "~/Musique"},
        {"/home/al", "/home/al", "~"},
        {"/home/al/Musique", "/home/al/", "~/Musique"},
        {"/home/alice/Musique", "/home/al", "/home/alice/Musique"},
        {"/srv/home/al/Musique", "/home/al", "/srv/home/al/Musique"},
        {"/home/al/x/home/al/y", "/home/al", "~/x/home/al/y"},
        {"/mnt/Musique", "/", "/mnt/Musique"},
        {"/mnt/Musique", "", "/mnt/Musique"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(abbreviatedHomePath(QString::fromUtf8(c.path), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.shown))
            << c.path << " under " << c.home;
    }
}

} // namespace
} // namespace lyrelle
