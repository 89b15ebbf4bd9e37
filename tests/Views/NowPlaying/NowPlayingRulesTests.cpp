/*
 * Checks the now-playing panel's pure rules with tables of inputs and expected results, then the
 * backdrop maker on small pictures painted in code. The backdrop tests look at chosen pixels with
 * a tolerance, and run the maker through a helper that puts it on a worker thread.
 */
#include "Views/NowPlaying/BackdropImage.hpp"
#include "Views/NowPlaying/NowPlayingRules.hpp"

#include <QImage>
#include <cmath>
#include <future>
#include <gtest/gtest.h>
#include <limits>

namespace lyrelle {
namespace {

TEST(NowPlayingRules, RemainingTimeNeverGoesBelowZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double duration;
        double position;
        const char* shown;
    };
    // The seconds left are cut, not rounded: 245 − 5.4 = 239.6 gives 239, shown as 3:59. A
    // position past the end, a zero duration and NaN all give zero, and hours appear from 3600
    // seconds: 3725 is 1:02:05.
    for (const Case& c :
         {Case{245, 0, "-4:05"}, Case{245, 5.4, "-3:59"}, Case{245, 245, "-0:00"}, Case{245, 300, "-0:00"},
          Case{0, 12, "-0:00"}, Case{nan, 3, "-0:00"}, Case{3725, 0, "-1:02:05"}}) {
        EXPECT_EQ(NowPlayingRules::remainingText(c.duration, c.position), QString::fromUtf8(c.shown))
            << c.duration << " " << c.position;
    }
}

// The match is exact: another case or a leading space is enough to fall back to the queue.
TEST(NowPlayingRules, AStoredSideOtherThanTheThreeShowsTheQueue) {
    for (const auto& [stored, shown] : std::vector<std::pair<QString, QString>>{{"queue", "queue"},
                                                                                {"lyrics", "lyrics"},
                                                                                {"info", "info"},
                                                                                {"", "queue"},
                                                                                {"Lyrics", "queue"},
                                                                                {"audio", "queue"},
                                                                                {" info", "queue"}}) {
        EXPECT_EQ(NowPlayingRules::panelFromStored(stored), shown) << stored.toStdString();
    }
}

TEST(NowPlayingRules, ArtworkSideFollowsTheSmallerSideUpTo520) {
    struct Case {
        double width;
        double height;
        double side;
    };
    // The smallest of width, height and 520, with a negative side taken as 0: 800×700 gives 520,
    // 800×200 gives 200.
    for (const Case& c : {Case{800, 700, 520}, Case{300, 700, 300}, Case{800, 200, 200}, Case{520, 521, 520},
                          Case{0, 400, 0}, Case{-40, 400, 0}}) {
        EXPECT_EQ(NowPlayingRules::artworkSide(c.width, c.height), c.side) << c.width << "×" << c.height;
    }
}

// Made on a worker, as the panel makes it: the maker refuses the main thread.
QImage backdropOf(const QImage& picture) {
    // get() waits for the worker, so the picture captured by reference outlives its use, and an
    // exception thrown there reaches the test.
    return std::async(std::launch::async, [&] { return makeBackdrop(picture); }).get();
}

TEST(Backdrop, ACoverIsShrunkBlurredWithFadingEdgesAndSaturated) {
    QImage cover(640, 480, QImage::Format_RGB32);
    cover.fill(QColor(200, 100, 100));
    const QImage made = backdropOf(cover);
    // 640 × 128 / 480 = 170.67, cut to 170.
    ASSERT_EQ(made.size(), QSize(170, 128)) << "the shorter side brought to 128, the shape kept";

    // Rec. 709 luma 121.26; each channel moved 1.4 times as far from it.
    const QColor middle = made.pixelColor(85, 64);
    // Red: 121.26 + 1.4 × (200 − 121.26) = 231.5; green and blue: 121.26 − 1.4 × (121.26 − 100) =
    // 91.5. In a plain cover the blur leaves the middle's colour as it is.
    EXPECT_NEAR(middle.red(), 232, 1);
    EXPECT_NEAR(middle.green(), 91, 1);
    EXPECT_NEAR(middle.blue(), 91, 1);
    EXPECT_EQ(middle.alpha(), 255);
    EXPECT_LT(made.pixelColor(0, 0).alpha(), 160) << "the blur takes in the transparent outside";

    // Already 128 on each side, so it isn't shrunk and the spreading comes from the blur alone.
    // The pixels 4 to the right and 4 below show that it works in both directions.
    QImage dot(128, 128, QImage::Format_RGB32);
    dot.fill(Qt::black);
    dot.setPixelColor(64, 64, Qt::white);
    const QImage spread = backdropOf(dot);
    EXPECT_LT(spread.pixelColor(64, 64).red(), 40) << "one pixel spreads out";
    EXPECT_GT(spread.pixelColor(68, 64).red(), 0);
    EXPECT_GT(spread.pixelColor(64, 68).red(), 0);

    EXPECT_TRUE(backdropOf(QImage()).isNull());
}

} // namespace
} // namespace lyrelle
