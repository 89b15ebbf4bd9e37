/*
 * Checks artwork from size arithmetic up to drawn pixels: sizes and keys, the memory cache, the
 * decoder, the loader, the rendering and the items in a window. A load derives a size class, which
 * names the file, and a side in device pixels, for which the file is decoded. It tries an external
 * picture, then memory, then the disk, and fetches last. Workers decode and fetch, and their
 * results arrive as events, so a test waits for the pool first and processes events second.
 * Semaphores in the fakes hold a fetch open while the test changes what is on screen.
 */
#include "Model/ExternalArtwork.hpp"
#include "Server/APIClient.hpp"
#include "Server/Connectivity.hpp"
#include "Server/MemoryCredentialStore.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Support/TempDir.hpp"
#include "Views/Artwork/ArtworkDecoder.hpp"
#include "Views/Artwork/ArtworkFiles.hpp"
#include "Views/Artwork/ArtworkItem.hpp"
#include "Views/Artwork/ArtworkLoader.hpp"
#include "Views/Artwork/ArtworkMemoryCache.hpp"
#include "Views/Artwork/ArtworkRendering.hpp"
#include "Views/Artwork/ArtworkSizing.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Library/Albums/AlbumsPageVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <semaphore>
#include <tuple>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;

// Leaves a margin of 39 per channel, since JPEG does not keep colours exact, and ignores alpha. An
// invalid QColor reads as black, so a missing image matches none of the red, green and blue used
// here.
bool near(const QColor& seen, const QColor& expected) {
    return std::abs(seen.red() - expected.red()) < 40 && std::abs(seen.green() - expected.green()) < 40 &&
           std::abs(seen.blue() - expected.blue()) < 40;
}

QImage solid(const QColor& color, QSize size = QSize(8, 8)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray jpeg(const QColor& color, QSize size = QSize(64, 64)) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    solid(color, size).save(&buffer, "JPG");
    return bytes;
}

// The file is complete on return, when the destructor of QFile closes it, so callers can decode it
// straight away.
void writeFile(const fs::path& file, const QByteArray& bytes) {
    QFile out(QString::fromStdString(file.string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

// Decoding must happen off the main thread.
QImage decodeOffMain(const fs::path& file, int pixels) {
    // Capturing by reference holds because get() waits for the task before the parameters go out
    // of scope.
    return std::async(std::launch::async, [&] { return decodeArtwork(file, pixels); }).get();
}

// The upper bounds belong to the smaller class: 60 still asks for 96 pixels and 60.5 for 320, 220
// for 320 and 220.5 for 640. NaN ends in the largest class.
TEST(ArtworkSizingTest, PixelSizeFollowsTheSizeClasses) {
    const std::vector<std::pair<double, int>> cases{
        {0, 96},    {34, 96},     {60, 96},    {60.5, 320},
        {220, 320}, {220.5, 640}, {1000, 640}, {std::numeric_limits<double>::quiet_NaN(), 640}};
    for (const auto& [points, pixels] : cases) {
        EXPECT_EQ(ArtworkSizing::pixelSize(points), pixels) << points;
    }
}

// The side is points times ratio, rounded up: 160 at 1.25 gives 200, and 0.2 becomes 1. Zero,
// negative and NaN sizes also give 1, so a side is at least one pixel, and a huge size stops at
// the maximum.
TEST(ArtworkSizingTest, DevicePixelsRoundUpWithinBounds) {
    const std::vector<std::tuple<double, double, int>> cases{{160, 1, 160},
                                                             {160, 2, 320},
                                                             {160, 1.25, 200},
                                                             {34, 1.5, 51},
                                                             {0.2, 1, 1},
                                                             {0, 1, 1},
                                                             {-5, 1, 1},
                                                             {std::numeric_limits<double>::quiet_NaN(), 1, 1},
                                                             {1e12, 1, ArtworkSizing::maximumDevicePixels}};
    for (const auto& [points, ratio, pixels] : cases) {
        EXPECT_EQ(ArtworkSizing::devicePixels(points, ratio), pixels) << points << " at " << ratio;
    }
}

// The number before the @ is the size class and the one after it the side drawn: "a1", 96 and 34
// make "a196@34". The cache key puts a dash between id and class, the task identity does not.
TEST(ArtworkSizingTest, IdentityRunsIdKeyAndPixelsTogether) {
    EXPECT_EQ(ArtworkSizing::taskIdentity(QStringLiteral("a1"), {}, ArtworkSizing::pixelSize(34), 34),
              QStringLiteral("a196@34"));
    EXPECT_EQ(ArtworkSizing::taskIdentity({}, QStringLiteral("file:/m/x.flac"), 640, 600),
              QStringLiteral("file:/m/x.flac640@600"));
    EXPECT_EQ(ArtworkSizing::cacheKey(QStringLiteral("a1"), 320, 160), QStringLiteral("a1-320@160"));
}

// Looking "a" up makes "b" the oldest of the three, so inserting "d" beyond the limit of 3 drops
// "b".
TEST(ArtworkMemoryCacheTest, DropsTheLeastRecentlyUsedBeyondTheCount) {
    ArtworkMemoryCache cache(3);
    for (const char* key : {"a", "b", "c"}) {
        cache.insert(QString::fromLatin1(key), solid(Qt::red));
    }
    EXPECT_FALSE(cache.image(QStringLiteral("a")).isNull()); // now the most recent
    cache.insert(QStringLiteral("d"), solid(Qt::red));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_TRUE(cache.image(QStringLiteral("b")).isNull());
    EXPECT_FALSE(cache.image(QStringLiteral("a")).isNull());
}

TEST(ArtworkMemoryCacheTest, StaysWithinItsByteBudget) {
    const QImage one = solid(Qt::red, QSize(64, 64));
    // An image of 64 × 64 at four bytes a pixel takes 16,384 bytes, so the budget of 1,638,400 is
    // full at 100 images, long before the count limit of 600 matters.
    ArtworkMemoryCache cache(600, one.sizeInBytes() * 100);
    for (int i = 0; i < 700; ++i) {
        cache.insert(QString::number(i), one.copy());
        ASSERT_LE(cache.bytes(), cache.byteBudget());
    }
    EXPECT_EQ(cache.count(), 100);
    EXPECT_FALSE(cache.image(QStringLiteral("699")).isNull());

    // Replacing an entry counts its bytes once; an image beyond the whole budget is not kept.
    cache.insert(QStringLiteral("699"), one.copy());
    EXPECT_EQ(cache.bytes(), one.sizeInBytes() * 100);
    // One row more than fits: 64 × 6400 would fill the budget exactly. The image is refused
    // without pushing out the hundred entries already there.
    cache.insert(QStringLiteral("huge"), solid(Qt::red, QSize(64, 6401)));
    EXPECT_TRUE(cache.image(QStringLiteral("huge")).isNull());
    EXPECT_EQ(cache.count(), 100);
}

TEST(ArtworkDecoderTest, RefusesWhatIsNoImageOrTooLargeAndScalesLargePictures) {
    const test::TempDir folder;
    writeFile(folder / "corrupt.jpg", QByteArray("\xff\xd8\xff\xe0 not really a picture", 30));
    // A BMP header naming 20000 × 20000 pixels (1.6 GB decoded) and no pixel data.
    QByteArray bmp(54, '\0');
    // Writes the low byte first, as BMP headers want it: 20000 is 0x4E20 and goes out as 20 4E 00
    // 00.
    auto put32 = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i) {
            bmp[at + i] = char((value >> (8 * i)) & 0xff);
        }
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 20000);
    put32(22, 20000);
    bmp[26] = 1;
    bmp[28] = 24;
    writeFile(folder / "huge.bmp", bmp);
    writeFile(folder / "large.jpg", jpeg(Qt::blue, QSize(1000, 800)));
    writeFile(folder / "small.jpg", jpeg(Qt::blue, QSize(150, 150)));

    EXPECT_TRUE(decodeOffMain(folder / "missing.jpg", 96).isNull());
    EXPECT_TRUE(decodeOffMain(folder / "corrupt.jpg", 96).isNull());
    EXPECT_TRUE(decodeOffMain(folder / "huge.bmp", 640).isNull());
    // Scaled to the side the view draws, never up.
    EXPECT_EQ(decodeOffMain(folder / "large.jpg", 96).size(), QSize(120, 96));
    EXPECT_EQ(decodeOffMain(folder / "large.jpg", 640).size(), QSize(800, 640));
    EXPECT_EQ(decodeOffMain(folder / "large.jpg", 800).size(), QSize(1000, 800));
    EXPECT_EQ(decodeOffMain(folder / "small.jpg", 96).size(), QSize(96, 96));
    EXPECT_EQ(decodeOffMain(folder / "small.jpg", 160).size(), QSize(150, 150));
}

// The artwork store's own files in a temporary folder, and a fetch that answers what the test says,
// optionally held until the test releases it. The store has no server to fetch from.
class FakeArtworkFiles final : public ArtworkFiles {
public:
    // The store is built on client_, and client_ on connectivity_. Members are built in the order
    // of their declaration, so the three at the end of the class have to keep theirs.
    explicit FakeArtworkFiles(const fs::path& directory) : store_(client_, directory) {}

    std::optional<fs::path> fileURL(const std::string& artworkID, int pixels) const override {
        return store_.fileURL(artworkID, pixels);
    }
    std::optional<fs::path> cachedImageURL(const std::string& artworkID, int pixels) const override {
        // Counts the loader's searches on disk, from a const method, hence the mutable counter.
        // fileURL() is not counted, so tests can ask it for paths freely.
        ++lookups;
        return store_.cachedImageURL(artworkID, pixels);
    }
    std::optional<fs::path> imageURL(const std::string&, int) override {
        ++fetches;
        // A handshake: `entered` tells the test that the worker is inside the fetch, and
        // `released` keeps it there until the test lets go. Each held fetch needs one acquire of
        // the first and one release of the second.
        if (hold) {
            entered.release();
            released.acquire();
        }
        return answer;
    }

    mutable std::atomic<int> lookups = 0;
    std::atomic<int> fetches = 0;
    // `answer` and `hold` are read on the worker without a lock, so tests set them before the
    // load() that starts the fetch.
    std::optional<fs::path> answer;
    bool hold = false;
    std::binary_semaphore entered{0};
    std::binary_semaphore released{0};

private:
    Connectivity connectivity_;
    APIClient client_{"http://127.0.0.1:9/", std::make_unique<MemoryCredentialStore>(), connectivity_};
    ArtworkStore store_;
};

class ArtworkLoaderTest : public testing::Test {
protected:
    // The fixture's folder is also the store's directory: a name made of id and size class, such
    // as "a1-96", is one the store finds, while "fetched" is not.
    fs::path write(const std::string& name, const QColor& color) {
        const fs::path file = folder / (name + ".jpg");
        writeFile(file, jpeg(color));
        return file;
    }
    // Lets the workers end and their results reach the loader.
    void finish() {
        // The order matters: a worker posts its result before it ends, so once the pool is done,
        // processing events delivers everything that is pending.
        pool.waitForDone();
        QCoreApplication::processEvents();
    }
    // The point (4, 4) lies inside even the smallest image used here, the 8 × 8 one of solid().
    QColor shown() const { return loader->image().isNull() ? QColor() : loader->image().pixelColor(4, 4); }

    test::TempDir folder;
    std::shared_ptr<FakeArtworkFiles> files = std::make_shared<FakeArtworkFiles>(folder.path());
    bool signedIn = true;
    std::shared_ptr<ExternalArtwork> external = std::make_shared<ExternalArtwork>();
    ArtworkMemoryCache cache;
    QThreadPool pool;
    // Declared last and so destroyed first; then the pool goes, whose destructor waits for its
    // threads, while the cache and the files are still there. The lambda reads `signedIn` at each
    // call, so a test can end the session between two loads.
    std::unique_ptr<ArtworkLoader> loader = std::make_unique<ArtworkLoader>(ArtworkLoader::Sources{
        .external = external,
        .files = [this]() -> std::shared_ptr<ArtworkFiles> { return signedIn ? files : nullptr; },
        .cache = cache,
        .pool = pool,
    });
};

// The blue file for "a1" lies ready on disk, so red on screen with no lookup shows that the
// external picture was taken before the id was considered. At 34 points the class is 96, hence the
// key "a1-96@34" once the id is used.
TEST_F(ArtworkLoaderTest, AnExternalPictureWinsAndIsNeverCached) {
    external->set("t1", jpeg(Qt::red));
    write("a1-96", Qt::blue);
    loader->load(QStringLiteral("a1"), QStringLiteral("t1"), 34, 1);
    EXPECT_TRUE(near(shown(), Qt::red)); // at once
    finish();
    EXPECT_TRUE(near(shown(), Qt::red));
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(files->lookups, 0);

    // An unknown key falls through to the id.
    loader->load(QStringLiteral("a1"), QStringLiteral("t9"), 34, 1);
    finish();
    EXPECT_TRUE(near(shown(), Qt::blue));
    EXPECT_FALSE(cache.image(QStringLiteral("a1-96@34")).isNull());
}

// Each half first shows the red picture, so that a null image afterwards means it was cleared, not
// that it never came. In the second half the file for "a1" is on disk, but without a session it is
// not shown.
TEST_F(ArtworkLoaderTest, NoIdOrNoSessionShowsThePlaceholder) {
    external->set("t1", jpeg(Qt::red));
    write("a1-96", Qt::blue);
    loader->load({}, QStringLiteral("t1"), 34, 1);
    ASSERT_FALSE(loader->image().isNull());
    loader->load({}, {}, 34, 1);
    EXPECT_TRUE(loader->image().isNull());

    loader->load({}, QStringLiteral("t1"), 34, 1);
    signedIn = false;
    loader->load(QStringLiteral("a1"), {}, 34, 1);
    finish();
    EXPECT_TRUE(loader->image().isNull());
    EXPECT_EQ(files->fetches, 0);
}

// 100 points fall in the 320 class. 99.5 rounds up to the same 100 pixels and so has the same
// identity; 200 keeps the class but has another side; 221 moves to the 640 class, which has no
// file and causes the only fetch.
TEST_F(ArtworkLoaderTest, TheExactFileOnDiskIsCachedWithoutAFetch) {
    write("a1-320", Qt::blue);
    loader->load(QStringLiteral("a1"), {}, 100, 1);
    finish();
    EXPECT_TRUE(near(shown(), Qt::blue));
    EXPECT_FALSE(cache.image(QStringLiteral("a1-320@100")).isNull());
    EXPECT_EQ(files->fetches, 0);

    // A size drawn at the same pixels starts no new run; another size of the class decodes the same
    // file again for its own pixels; another class looks for its own file.
    loader->load(QStringLiteral("a1"), {}, 99.5, 1);
    finish();
    EXPECT_EQ(files->lookups, 1);
    loader->load(QStringLiteral("a1"), {}, 200, 1);
    finish();
    EXPECT_EQ(files->lookups, 2);
    EXPECT_FALSE(cache.image(QStringLiteral("a1-320@200")).isNull());
    loader->load(QStringLiteral("a1"), {}, 221, 1);
    finish();
    EXPECT_EQ(files->lookups, 3);
    EXPECT_EQ(files->fetches, 1);
}

// Nothing waits for the pool here: the image has to be there when load() returns.
TEST_F(ArtworkLoaderTest, AWarmMemoryHitShowsAtOnce) {
    cache.insert(QStringLiteral("a1-320@100"), solid(Qt::green));
    loader->load(QStringLiteral("a1"), {}, 100, 1);
    EXPECT_TRUE(near(shown(), Qt::green));
    EXPECT_EQ(files->lookups, 0);
}

TEST_F(ArtworkLoaderTest, ASmallerFileShowsWhileTheFetchRunsAndItsAnswerIsCached) {
    // Offline, the store's fetch answers with the nearest file on disk: the same 96-pixel file.
    files->answer = write("a1-96", Qt::green);
    files->hold = true;
    loader->load(QStringLiteral("a1"), {}, 100, 1);
    // Returns once the worker is inside the fetch. The smaller file's image was sent off before
    // that, so processing events is enough to show it. It is not cached, since it would stand
    // under the key of the 320 class.
    files->entered.acquire();
    QCoreApplication::processEvents();
    EXPECT_TRUE(near(shown(), Qt::green));
    EXPECT_EQ(cache.count(), 0);
    files->released.release();
    finish();
    EXPECT_TRUE(near(shown(), Qt::green));
    EXPECT_FALSE(cache.image(QStringLiteral("a1-320@100")).isNull());
}

TEST_F(ArtworkLoaderTest, ARunCancelledDuringTheFetchNeitherShowsNorCaches) {
    files->answer = write("a1-320", Qt::red);
    // Under its new name the store no longer finds the picture, so the load has to fetch it. The
    // answer is then a picture that decodes, and only the cancellation can keep it from showing.
    fs::rename(*files->answer, folder / "fetched.jpg");
    files->answer = folder / "fetched.jpg";
    files->hold = true;
    loader->load(QStringLiteral("a1"), {}, 100, 1);
    files->entered.acquire();
    loader->load({}, {}, 100, 1); // the cell shows another row, without artwork
    files->released.release();
    finish();
    EXPECT_TRUE(loader->image().isNull());
    EXPECT_EQ(cache.count(), 0);

    // The view itself goes during the fetch.
    loader->load(QStringLiteral("a1"), {}, 100, 1);
    files->entered.acquire();
    // The worker is still blocked in the fetch when its loader goes, so its result arrives with no
    // loader left to take it.
    loader.reset();
    files->released.release();
    finish();
    EXPECT_EQ(cache.count(), 0);
}

// A session that closes empties the cache: a fetch it started finishes for nobody.
TEST_F(ArtworkLoaderTest, AFetchThatEndsAfterTheCacheWasEmptiedNeitherShowsNorCaches) {
    files->answer = write("fetched", Qt::red);
    files->hold = true;
    loader->load(QStringLiteral("a1"), {}, 100, 1);
    files->entered.acquire();
    // Nothing else changes: the loader still wants "a1", so the emptied cache alone makes it drop
    // the answer.
    cache.clear();
    files->released.release();
    finish();
    EXPECT_TRUE(loader->image().isNull());
    EXPECT_EQ(cache.count(), 0);
}

// The red external picture is there to be kept. The broken file for the 320 class leads to a
// fetch, which at first has no answer; 300 points then move to the 640 class and start a new run,
// whose fetch answers with the same broken file.
TEST_F(ArtworkLoaderTest, AnUndecodableFileKeepsWhatShowsAndStillFetches) {
    external->set("t1", jpeg(Qt::red));
    loader->load(QStringLiteral("a1"), QStringLiteral("t1"), 100, 1);
    writeFile(folder / "a1-320.jpg", QByteArray("garbage"));
    loader->load(QStringLiteral("a1"), {}, 100, 1);
    finish();
    EXPECT_TRUE(near(shown(), Qt::red));
    EXPECT_EQ(files->fetches, 1);

    // A fetched file that does not decode changes nothing either.
    files->answer = folder / "a1-320.jpg";
    loader->load(QStringLiteral("a1"), {}, 300, 1);
    finish();
    EXPECT_TRUE(near(shown(), Qt::red));
    EXPECT_EQ(cache.count(), 0);
}

using ArtworkItemTest = test::ViewFixture;

TEST(ArtworkRenderingTest, ScalesTheCentredSquareAsSmoothScalingDoes) {
    // Sharp stripes of every channel and alpha: a shifted square, a swapped channel or a lost carry
    // shows at once. Exactly the pixels and exactly twice them take paths of their own; an odd
    // margin or another size the painter's.
    const auto pattern = [](int width, int height) {
        QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The format holds premultiplied values, hence qPremultiply. Alpha runs from 56 to
                // 255, so no pixel is fully transparent and every one carries colour to compare.
                picture.setPixel(x, y,
                                 qPremultiply(qRgba(x * 37 % 256, y * 53 % 256, (x + y) * 11 % 256,
                                                    255 - (x * 3 + y) % 200)));
            }
        }
        return picture;
    };
    const ArtworkShape shape{.side = 40, .radius = 0, .ratio = 1, .border = Qt::transparent};
    for (const QSize size : {QSize(40, 40), QSize(40, 50), QSize(80, 80), QSize(100, 80), QSize(80, 120),
                             QSize(81, 80), QSize(60, 60)}) {
        const QImage picture = pattern(size.width(), size.height());
        const int shorter = std::min(size.width(), size.height());
        QImage expected(40, 40, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Draws the centred square of the shorter side: 100 × 80 is cut to 80 × 80 starting at
            // x = 10, while 81 × 80 starts at 0.5, between two pixels.
            painter.drawImage(
                QRectF(0, 0, 40, 40), picture,
                QRectF((size.width() - shorter) / 2.0, (size.height() - shorter) / 2.0, shorter, shorter));
        }
        const QImage rendered = renderArtwork(picture, shape);
        ASSERT_EQ(rendered.size(), QSize(40, 40));
        // The largest difference found in any channel of any pixel, so a single misplaced pixel is
        // enough to fail the size.
        int worst = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const QRgb a = rendered.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        }
        // The painter weighs in steps of 1/256: a rounding or two apart.
        EXPECT_LE(worst, 4) << size.width() << "x" << size.height();
    }
}

TEST_F(ArtworkItemTest, DrawsTheImageInsideRoundedCornersUnderAHairline) {
    app.externalArtwork()->set("t1", jpeg(Qt::red));
    QQuickWindow& shown = scene(R"(
        Window {
            width: 200; height: 200; color: "white"
            ArtworkItem { objectName: "art"; x: 20; y: 20; size: 100; cornerRadius: 20; externalKey: "t1" }
        })");
    auto* art = find<ArtworkItem>(&shown, QStringLiteral("art"));
    ASSERT_TRUE(art);
    EXPECT_TRUE(art->hasImage());
    EXPECT_EQ(art->width(), 100);
    // The rendering comes from a worker.
    ArtworkItem::renderers().waitForDone();
    settle();
    QImage picture = shown.grabWindow();
    EXPECT_TRUE(near(picture.pixelColor(70, 70), Qt::red));
    EXPECT_TRUE(near(picture.pixelColor(23, 70), Qt::red));
    EXPECT_EQ(picture.pixelColor(21, 21), QColor(Qt::white)); // outside the rounded corner
    EXPECT_EQ(picture.pixelColor(19, 70), QColor(Qt::white));

    // A new size renders anew; until then the former rendering shows as it was, never a blank frame.
    art->setPointSize(60);
    picture = shown.grabWindow();
    EXPECT_TRUE(near(picture.pixelColor(90, 50), Qt::red)); // centred on the smaller item
    ArtworkItem::renderers().waitForDone();
    settle();
    picture = shown.grabWindow();
    EXPECT_EQ(picture.pixelColor(90, 50), QColor(Qt::white));
    EXPECT_TRUE(near(picture.pixelColor(50, 50), Qt::red));
    EXPECT_EQ(picture.pixelColor(21, 21), QColor(Qt::white));
}

TEST_F(ArtworkItemTest, AnImageKnownAtOnceShowsInTheFirstFrame) {
    app.externalArtwork()->set("t1", jpeg(Qt::red));
    QQuickWindow& shown = scene(R"(Window { width: 200; height: 200; color: "white" })");
    QQmlComponent component(engine.get());
    component.setData("import Lyrelle.Views\nArtworkItem { x: 20; y: 20; size: 100; externalKey: \"t1\" }",
                      QUrl());
    std::unique_ptr<QObject> made(component.create());
    auto* art = qobject_cast<ArtworkItem*>(made.get());
    ASSERT_TRUE(art);
    // Puts the item into the scene without handing over ownership: `made` still deletes it, at the
    // end of the test.
    art->setParentItem(shown.contentItem());
    EXPECT_TRUE(art->hasImage());
    // No event has run: a rendering made on a worker could not have arrived yet.
    const QImage picture = shown.grabWindow();
    EXPECT_TRUE(near(picture.pixelColor(70, 70), Qt::red));
}

// The two items differ only in the symbol and stand 120 pixels apart, so the pixel at x + 120 is
// the same spot of the gradient without the symbol. The middle 36 of 100 pixels, from x = 10, run
// from 42 to 78.
TEST_F(ArtworkItemTest, ThePlaceholderShowsTheSymbolOnAGradient) {
    QQuickWindow& shown = scene(R"(
        Window {
            width: 240; height: 120; color: "white"
            ArtworkItem { objectName: "art"; x: 10; y: 10; size: 100; cornerRadius: 8; artworkID: "a1"; symbol: "music.note" }
            ArtworkItem { x: 130; y: 10; size: 100; cornerRadius: 8; artworkID: "a1" }
        })");
    auto* art = find<ArtworkItem>(&shown, QStringLiteral("art"));
    ASSERT_TRUE(art);
    EXPECT_FALSE(art->hasImage()); // no session
    const QImage picture = shown.grabWindow();
    // The symbol takes the middle 36 pixels; with it, some of them are darker than without.
    int darker = 0;
    for (int y = 42; y < 78; ++y) {
        for (int x = 42; x < 78; ++x) {
            darker += picture.pixelColor(x, y).lightness() + 30 < picture.pixelColor(x + 120, y).lightness();
        }
    }
    EXPECT_GT(darker, 50);
    EXPECT_EQ(picture.pixelColor(30, 30), picture.pixelColor(150, 30)); // the gradient alone
    EXPECT_NE(picture.pixelColor(30, 30), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(10, 10), QColor(Qt::white));
}

// Four ids or more give four tiles of half the size, and a fifth id is ignored. With fewer than
// four, one tile takes the whole size and the first id, or an empty one when there is none.
TEST_F(ArtworkItemTest, AMosaicTilesFourIdsOrShowsTheFirstAlone) {
    QQuickWindow& shown = scene(R"(
        Window {
            width: 400; height: 140; color: "white"
            MosaicArtwork { objectName: "five"; x: 10; y: 10; size: 100; cornerRadius: 16; artworkIDs: ["a", "b", "c", "d", "e"] }
            MosaicArtwork { objectName: "three"; x: 140; y: 10; size: 100; cornerRadius: 16; artworkIDs: ["a", "b", "c"] }
            MosaicArtwork { objectName: "none"; x: 270; y: 10; size: 100; cornerRadius: 16; artworkIDs: [] }
        })");
    const auto tiles = [&](const char* name) {
        // Visual descendants, in order: Repeater and Loader items are no object children.
        std::vector<ArtworkItem*> found;
        std::vector<QQuickItem*> open{find(&shown, QString::fromLatin1(name))};
        // Breadth first, siblings in their order, so that the tiles come out in the order of their
        // ids.
        while (!open.empty()) {
            QQuickItem* next = open.front();
            open.erase(open.begin());
            if (auto* tile = qobject_cast<ArtworkItem*>(next)) {
                found.push_back(tile);
            }
            const auto children = next->childItems();
            open.insert(open.end(), children.begin(), children.end());
        }
        return found;
    };
    const auto five = tiles("five");
    ASSERT_EQ(five.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(five[i]->artworkID(), QString(QChar(u'a' + char16_t(i))));
        EXPECT_EQ(five[i]->pointSize(), 50);
        EXPECT_EQ(five[i]->symbol(), QStringLiteral("music.note"));
    }
    // The last tile starts half the size from the mosaic's corner: 10 + 50 in both directions.
    EXPECT_EQ(five[3]->mapToScene(QPointF()), QPointF(60, 60));
    const auto three = tiles("three");
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0]->artworkID(), QStringLiteral("a"));
    EXPECT_EQ(three[0]->pointSize(), 100);
    EXPECT_EQ(three[0]->symbol(), QStringLiteral("music.note.list"));
    const auto none = tiles("none");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0]->artworkID().isEmpty());

    const QImage picture = shown.grabWindow();
    // Only the outer corners round: the tiles meet square in the middle.
    EXPECT_EQ(picture.pixelColor(11, 11), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(108, 108), QColor(Qt::white));
    // The tiles meet at 60, so these two pixels lie on either side of the join; rounded inner
    // corners would show white there.
    EXPECT_NE(picture.pixelColor(59, 59), QColor(Qt::white));
    EXPECT_NE(picture.pixelColor(61, 61), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(141, 11), QColor(Qt::white));
}

// A server with the picture of "a0" alone, whose first fetch of it waits until `release()`.
class SlowArtworkFiles final : public ArtworkFiles {
public:
    explicit SlowArtworkFiles(fs::path picture) : picture_(std::move(picture)) {}
    ~SlowArtworkFiles() override { release(); }

    std::optional<fs::path> fileURL(const std::string&, int) const override { return std::nullopt; }
    std::optional<fs::path> cachedImageURL(const std::string&, int) const override { return std::nullopt; }
    std::optional<fs::path> imageURL(const std::string& artworkID, int) override {
        ++fetches;
        if (artworkID != "a0") {
            return std::nullopt;
        }
        // Only the first fetch of "a0" finds the flag unset and waits; a later one gets the
        // picture at once, as the cell needs when it comes back.
        if (!held_.exchange(true)) {
            entered.release();
            released_.acquire();
        }
        return picture_;
    }
    void release() {
        // The test, its guard and the destructor may each call this, but a binary semaphore must
        // not be raised above 1, so only the first call reaches it.
        if (!releasedOnce_.exchange(true)) {
            released_.release();
        }
    }

    std::atomic<int> fetches = 0;
    std::binary_semaphore entered{0};

private:
    const fs::path picture_;
    std::atomic<bool> held_ = false;
    std::atomic<bool> releasedOnce_ = false;
    std::binary_semaphore released_{0};
};

TEST_F(ArtworkItemTest, ACellScrolledAwayDuringItsFetchNeitherShowsNorCachesItsAnswer) {
    const test::TempDir folder;
    writeFile(folder / "a0.jpg", jpeg(Qt::red));
    auto files = std::make_shared<SlowArtworkFiles>(folder / "a0.jpg");
    context.setArtworkFiles([files] { return files; });
    // Whatever happens, the held worker ends before the test does.
    const std::shared_ptr<void> releasing(nullptr, [&files](void*) {
        files->release();
        ArtworkItem::workers().waitForDone();
    });
    // 90 points fall in the 320 class, and the side is 90 at one device pixel per point.
    const QString key = ArtworkSizing::cacheKey(QStringLiteral("a0"), 320, 90);

    QQuickWindow& shown = scene(R"(
        Window {
            width: 400; height: 300; color: "white"
            GridView {
                objectName: "grid"; anchors.fill: parent; cellWidth: 100; cellHeight: 100; cacheBuffer: 0
                currentIndex: -1 // a grid keeps its current item alive
                model: 600
                delegate: ArtworkItem { required property int index; objectName: "cell" + index; size: 90; artworkID: "a" + index }
            }
        })");
    files->entered.acquire(); // the first cell's fetch hangs
    QQuickItem* grid = find(&shown, QStringLiteral("grid"));
    ASSERT_TRUE(grid);
    ASSERT_TRUE(find<ArtworkItem>(&shown, QStringLiteral("cell0")));

    // The grid keeps moving, and loading its other cells, while that fetch hangs.
    grid->setProperty("contentY", 9000);
    settle();
    EXPECT_FALSE(find<ArtworkItem>(&shown, QStringLiteral("cell0")));
    ArtworkItem* bottom = find<ArtworkItem>(&shown, QStringLiteral("cell360"));
    ASSERT_TRUE(bottom);

    files->release();
    ArtworkItem::workers().waitForDone();
    settle();
    EXPECT_GE(files->fetches, 13); // the held one and the twelve cells below
    // The fetch did return the red picture, so its absence from the cache shows that the answer
    // for the destroyed cell was dropped.
    EXPECT_TRUE(ArtworkMemoryCache::shared().image(key).isNull());
    EXPECT_FALSE(bottom->hasImage());

    // Back at the top, the cell loads anew.
    grid->setProperty("contentY", 0);
    settle();
    ArtworkItem::workers().waitForDone();
    settle();
    auto* first = find<ArtworkItem>(&shown, QStringLiteral("cell0"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->hasImage());
    EXPECT_FALSE(ArtworkMemoryCache::shared().image(key).isNull());
}

// Pictures that the album grid's cards decode: each album's 320-pixel file, as large as a server
// that sends its stored picture whatever the size asked.
TEST_F(ArtworkItemTest, AnAlbumCardKeepsItsPictureAtTheSideItDraws) {
    const test::TempDir folder;
    auto files = std::make_shared<FakeArtworkFiles>(folder.path());
    std::vector<Album> albums;
    for (int at = 0; at < 3; ++at) {
        const std::string id = "card" + std::to_string(at);
        writeFile(*files->fileURL(id, 320), jpeg(Qt::blue, QSize(600, 600)));
        albums.push_back(Album{.id = "al" + std::to_string(at), .title = "Album", .artworkID = id});
    }
    context.setArtworkFiles([files] { return files; });
    ArtworkMemoryCache& cache = ArtworkMemoryCache::shared();
    // Only the growth is measured, which leaves out whatever the shared cache held before.
    const qint64 before = cache.bytes();

    QQuickWindow& shown = scene(R"(
        Window {
            width: 760; height: 600; color: "white"
            AlbumsPageVM { id: albums; objectName: "albums"; context: AppContext }
            AlbumGrid { anchors.fill: parent; vm: albums }
        })");
    find<AlbumsPageVM>(&shown, QStringLiteral("albums"))->albums()->setAlbums(std::move(albums));
    settle();
    ArtworkItem::workers().waitForDone();
    settle();
    ASSERT_TRUE(find<ArtworkItem>(&shown, QStringLiteral("albumArtwork"))->hasImage());
    const qreal ratio = shown.effectiveDevicePixelRatio();
    const int side = ArtworkSizing::devicePixels(160, ratio);
    for (int at = 0; at < 3; ++at) {
        const QImage kept = cache.image(ArtworkSizing::cacheKey(QStringLiteral("card%1").arg(at), 320, side));
        EXPECT_EQ(kept.size(), QSize(side, side)) << at;
    }
    // At a ratio of 1 each card keeps 160 × 160 pixels at four bytes, 307,200 bytes for the three.
    // Kept as stored, one picture of 600 × 600 alone would take 1,440,000.
    EXPECT_EQ(cache.bytes() - before, 3 * qint64(side) * side * 4);
}

// Vertical stripes 8 pixels wide, black and white: a picture scaled up from a smaller one shows grey
// along every edge.
QByteArray stripes(int side) {
    // The stripes are as wide as JPEG's blocks of 8 × 8, so each block has a single colour and the
    // edges survive the encoding, also thanks to quality 100.
    QImage image(side, side, QImage::Format_RGB32);
    for (int x = 0; x < side; ++x) {
        const QRgb colour = (x / 8) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        for (int y = 0; y < side; ++y) {
            image.setPixel(x, y, colour);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return bytes;
}

// The share of pixels of `row` between `from` and `to` that are neither near black nor near white.
double greyShare(const QImage& picture, int row, int from, int to) {
    int grey = 0;
    // The column `to` is left out, and `from` has to be smaller than `to`, since their distance is
    // the divisor below.
    for (int x = from; x < to; ++x) {
        const int level = picture.pixelColor(x, row).lightness();
        grey += level > 60 && level < 195;
    }
    return double(grey) / (to - from);
}

// Both sizes use the file of the 320 class, so only the side in the key keeps them apart. Decoded
// for 80 pixels, the stripes are 2 pixels wide; stretched from there to 200, their edges would
// turn grey.
TEST_F(ArtworkItemTest, ALargerViewAfterASmallerOneShowsASharpPicture) {
    const test::TempDir folder;
    auto files = std::make_shared<FakeArtworkFiles>(folder.path());
    writeFile(*files->fileURL("striped", 320), stripes(320));
    context.setArtworkFiles([files] { return files; });
    QQuickWindow& shown = scene(R"(
        Window {
            width: 440; height: 220; color: "white"
            ArtworkItem { objectName: "small"; x: 10; y: 10; size: 80; artworkID: "striped" }
        })");
    ArtworkItem::workers().waitForDone();
    settle();
    auto* small = find<ArtworkItem>(&shown, QStringLiteral("small"));
    ASSERT_TRUE(small->hasImage());

    // The same file and size class, drawn two and a half times as wide.
    QQmlComponent component(engine.get());
    component.setData(
        "import Lyrelle.Views\nArtworkItem { x: 220; y: 10; size: 200; artworkID: \"striped\" }", QUrl());
    std::unique_ptr<QObject> made(component.create());
    auto* large = qobject_cast<ArtworkItem*>(made.get());
    ASSERT_TRUE(large);
    large->setParentItem(shown.contentItem());
    // Two stages, each with its own settle: the decoded image has to reach the item before a
    // rendering of it can start, and that rendering has to arrive before the grab.
    const auto drawn = [&] {
        ArtworkItem::workers().waitForDone();
        settle();
        ArtworkItem::renderers().waitForDone();
        settle();
        return shown.grabWindow();
    };
    // The stripes come out 5 pixels wide, their edges on pixel boundaries.
    EXPECT_LT(greyShare(drawn(), 110, 225, 415), 0.1);

    // The smaller view grown to the same size draws the same picture.
    small->setPointSize(200);
    EXPECT_LT(greyShare(drawn(), 110, 15, 205), 0.1);
    EXPECT_LT(greyShare(drawn(), 110, 225, 415), 0.1);
}

} // namespace
} // namespace lyrelle
