/*
 * Runs the now-playing panel inside the real main window and checks what it shows, where its
 * buttons lead and what it stores. Tests start playback, open the panel through the application
 * model, then click or type and read QML items by object name once events have settled. The
 * fixture has its own engine and context, set up fully before the window is loaded. Covers come
 * from a double that can block its fetches, which lets a test look at the panel before a cover
 * arrives; the fixture lets them go before it is torn down.
 */
#include "Audio/PlaybackController.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/PlaybackModel.hpp"
#include "Support/TempDir.hpp"
#include "Views/Artwork/ArtworkFiles.hpp"
#include "Views/Artwork/ArtworkItem.hpp"
#include "Views/Common/AppModelActions.hpp"
#include "Views/Common/ViewSettings.hpp"
#include "Views/NowPlaying/BackdropCache.hpp"
#include "Views/ViewFixture.hpp"

#include <QQmlProperty>
#include <QThread>
#include <QThreadPool>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;

// Every artwork as one picture, fetched only once the test lets fetches through; notes whether a
// fetch ever ran on the main thread.
class HeldCovers final : public ArtworkFiles {
public:
    explicit HeldCovers(fs::path picture) : picture_(std::move(picture)) {}

    // Neither lookup finds a file at hand, so a cover has to come from imageURL(), where it is
    // counted and can be held.
    std::optional<fs::path> fileURL(const std::string&, int) const override { return std::nullopt; }
    std::optional<fs::path> cachedImageURL(const std::string&, int) const override { return std::nullopt; }
    std::optional<fs::path> imageURL(const std::string&, int) override {
        std::unique_lock lock(mutex_);
        // Counted before the wait, so that a test can see a held fetch has begun.
        ++fetches_;
        // Held there, a fetch would hang the test instead of failing it.
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            onMainThread_ = true;
            return picture_;
        }
        // The wait gives up the mutex, so release() and the readers can take it meanwhile. The
        // predicate covers a release that came first and a wake-up without one.
        released_.wait(lock, [&] { return open_; });
        return picture_;
    }

    // Holds fetches that start from now on; one that has already returned is not affected.
    void hold() {
        const std::lock_guard lock(mutex_);
        open_ = false;
    }
    void release() {
        {
            // Changed under the lock, so that a worker between its check and its wait can't miss
            // the release. The lock is dropped before the notification, so that woken workers
            // don't run straight into it.
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }
    int fetches() const {
        const std::lock_guard lock(mutex_);
        return fetches_;
    }
    bool fetchedOnMainThread() const {
        const std::lock_guard lock(mutex_);
        return onMainThread_;
    }

private:
    const fs::path picture_;
    // Mutable because the const readers lock it too: tests read on the main thread what workers
    // write.
    mutable std::mutex mutex_;
    std::condition_variable released_;
    // Open from the start, so that tests which don't call hold() get their covers without waiting.
    bool open_ = true;
    int fetches_ = 0;
    bool onMainThread_ = false;
};

// The main window over the model's real player and the application's own operations, so that the
// panel's navigation really closes it; covers come from HeldCovers.
class NowPlayingTest : public test::SessionViewFixture {
protected:
    // The order matters: the picture is on disk before it can be asked for, and the resolver, the
    // context and the cover source are in place before load() builds the window that uses them.
    NowPlayingTest() {
        QImage cover(300, 300, QImage::Format_RGB32);
        cover.fill(QColor(40, 120, 200));
        cover.save(QString::fromStdString((folder / "cover.png").string()));
        resolver.serve(app.playback());
        // Without animations a settle() is enough for the panel to have come or gone.
        ownContext.setAnimationsEnabled(false);
        ViewAssembly::install(*ownEngine, ownContext);
        // The lambda keeps its own shared pointer to the covers, not the fixture's `this`.
        ownContext.setArtworkFiles([files = covers] { return files; });
        load(*ownEngine);
    }
    ~NowPlayingTest() override {
        // No worker stays held past the test.
        covers->release();
        // Comes after the release, or it would wait forever on a held fetch. Workers finish here
        // while the folder and the rest of the fixture still exist, as members are destroyed after
        // this body.
        ArtworkItem::workers().waitForDone();
    }

    Track track(const std::string& id) const { return *store().track(id); }

    void play(std::vector<Track> tracks, std::int64_t start = 0) {
        app.playback().play(tracks, start, false);
        settle();
    }
    void open() {
        app.setShowNowPlaying(true);
        settle();
    }
    QString text(const char* name) const { return find(name)->property("text").toString(); }
    // False both for an item that was never made and for one that is hidden, so tests need not
    // tell them apart.
    bool shown(const char* name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    void click(const char* name) {
        QQuickItem* item = find(name);
        // A failed assertion leaves this helper only; the calling test goes on.
        ASSERT_TRUE(item) << name;
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre(*item));
        settle();
    }

    // Declared before `covers`, whose path is built from it: members are initialised in the order
    // of declaration.
    const test::TempDir folder;
    const std::shared_ptr<HeldCovers> covers = std::make_shared<HeldCovers>(folder / "cover.png");
    test::ManualResolver resolver;
    AppModelActions ownActions{app};
    AppContext ownContext{app, ownActions, request, nullptr, imports, albumEdits};
    // Declared last, so it is destroyed first: the window's QML is gone before the context and
    // actions it refers to.
    std::unique_ptr<QQmlApplicationEngine> ownEngine = std::make_unique<QQmlApplicationEngine>();
};

TEST_F(NowPlayingTest, OpensOverTheWindowWithoutItsToolbarAndClosesByEscapeOrItsButton) {
    play({track("t0")});
    // The panel isn't merely hidden when closed: it doesn't exist.
    EXPECT_FALSE(find("nowPlayingView"));
    open();
    ASSERT_TRUE(shown("nowPlayingView"));
    EXPECT_FALSE(find("mainToolbar")->isVisible());
    EXPECT_EQ(text("nowPlayingTitle"), QString::fromStdString(track("t0").title));
    QQuickItem* close = find("nowPlayingClose");
    // ToolTip.text is an attached property, which is resolved through the button's QML context; a
    // plain property() call would not find it.
    EXPECT_EQ(QQmlProperty::read(close, "ToolTip.text", qmlContext(close)).toString(), "Fermer");

    window->requestActivate();
    // Keys typed into a window that isn't active could be lost, so the test stops here if
    // activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(app.showNowPlaying());
    EXPECT_FALSE(find("nowPlayingView")) << "the panel goes once it has slid out";
    EXPECT_TRUE(find("mainToolbar")->isVisible());

    open();
    click("nowPlayingClose");
    EXPECT_FALSE(app.showNowPlaying());
}

// Tab and Shift+Tab go round the panel's own controls while it shows, never to the window's controls
// it hides; Escape closes it and gives the keys back to where they were.
TEST_F(NowPlayingTest, TabGoesRoundThePanelsOwnControlsAndEscapeGivesTheKeysBack) {
    play({track("t0"), track("t1")});
    window->show();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window, key, modifiers);
        settle();
    };
    QQuickItem* field = find("searchField");
    // The field is reached by Tab, as a user would reach it. The limit of 30 ends the loop if it
    // can't be; the assertion below then fails.
    for (int presses = 0; presses < 30 && !field->hasActiveFocus(); ++presses) {
        press(Qt::Key_Tab);
    }
    ASSERT_TRUE(field->hasActiveFocus());

    open();
    QQuickItem* panel = find("nowPlayingView");
    // The names of the controls that get the keys, in turn, from the panel opening.
    const auto round = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        std::vector<std::string> names;
        // Goes on after the first name seen twice, so that a Tab leaving the panel on a later
        // round is caught as well.
        for (int presses = 0; presses < 40; ++presses) {
            press(key, modifiers);
            QQuickItem* focus = window->activeFocusItem();
            // EXPECT rather than ASSERT: the lambda returns a value, which ASSERT doesn't allow.
            // The lines below therefore allow for a null focus.
            EXPECT_TRUE(focus && panel->isAncestorOf(focus))
                << "Tab left the panel for " << (focus ? focus->objectName().toStdString() : "nothing");
            names.push_back(focus ? focus->objectName().toStdString() : "");
            // Marks the style does not draw: the bar lights up, a segment or a title gets a ring.
            if (names.back() == "nowPlayingSeekBar") {
                EXPECT_TRUE(focus->property("highlighted").toBool());
            } else if (QQuickItem* ring = find(focus, "focusFrame")) {
                EXPECT_TRUE(ring->isVisible()) << names.back();
            }
        }
        return names;
    };
    const std::vector<std::string> forward = round(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(forward.front(), "nowPlayingClose") << "at the top left";
    for (const char* name :
         {"nowPlayingArtist", "nowPlayingAlbum", "nowPlayingSeekBar", "shuffleButton", "playButton",
          "repeatButton", "volumeSlider", "sideQueue", "sideLyrics", "sideInfo"}) {
        EXPECT_NE(std::ranges::find(forward, name), forward.end()) << name;
    }
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier.
    const std::vector<std::string> backward = round(Qt::Key_Backtab, Qt::ShiftModifier);
    // Compared as sets, since the two directions differ in order and starting point and may repeat
    // names; what counts is that both reach the same controls.
    EXPECT_EQ(std::set(backward.begin(), backward.end()), std::set(forward.begin(), forward.end()));

    press(Qt::Key_Escape);
    EXPECT_FALSE(app.showNowPlaying());
    EXPECT_TRUE(field->hasActiveFocus()) << "the keys are back in the search field";
}

TEST_F(NowPlayingTest, TheLeftColumnFollowsTheCurrentTrack) {
    // Opened before anything plays and left open, so that the checks after play() show the column
    // following the track rather than being built with it.
    open();
    EXPECT_EQ(text("nowPlayingTitle"), "") << "nothing playing";
    EXPECT_FALSE(shown("nowPlayingArtistRow"));
    EXPECT_FALSE(shown("nowPlayingDownload"));
    EXPECT_EQ(text("nowPlayingRemaining"), "-0:00");
    EXPECT_FALSE(shown("nowPlayingMessage"));

    Track single = track("t0");
    single.id = "single";
    // An empty album title must take away the dash as well as the button, or the artist would be
    // followed by a loose dash.
    single.albumTitle = "";
    play({single});
    EXPECT_TRUE(shown("nowPlayingArtistRow"));
    EXPECT_EQ(text("nowPlayingArtist"), QString::fromStdString(single.artistName));
    EXPECT_FALSE(shown("nowPlayingAlbumDash")) << "no album, no dash";
    EXPECT_FALSE(shown("nowPlayingAlbum"));
    EXPECT_TRUE(shown("nowPlayingDownload"));

    // Fails the source that play() asked for, which is what brings up the message.
    resolver.fail(0, std::make_exception_ptr(std::runtime_error("refused")));
    settle();
    EXPECT_TRUE(shown("nowPlayingMessage"));
    // Compared with the model's own message, so the test doesn't depend on its wording.
    EXPECT_EQ(text("nowPlayingMessage"), app.playbackModel()->message());
    EXPECT_EQ(find("nowPlayingMessage")->property("color").value<QColor>(), QColor(0xff, 0x9f, 0x0a));
}

TEST_F(NowPlayingTest, AFileFromDiskNavigatesNowhereAndOffersNoDownload) {
    Track file = track("t0");
    file.id = "external-1";
    // The copy keeps t0's artist and album IDs, which would lead to a page for a library track;
    // being a file from disk is what stops the clicks below.
    file.externalFileURL = "/music/a.flac";
    play({file});
    open();
    EXPECT_EQ(find("nowPlayingArtwork")->property("externalKey").toString(), "external-1");
    EXPECT_EQ(find<QObject>("backdropSource")->property("externalKey").toString(), "external-1");
    EXPECT_FALSE(shown("nowPlayingDownload"));
    const QList<Route> before = app.path();
    click("nowPlayingArtist");
    click("nowPlayingAlbum");
    EXPECT_EQ(app.path(), before);
    EXPECT_TRUE(app.showNowPlaying());
}

// A track's title, artist and album, as the server names them, show as they are written in the
// panel's own column.
TEST_F(NowPlayingTest, TheTracksNamesShowAsTheyAreWritten) {
    // Text taken as rich text would swallow this tag and apply its colour and size instead of
    // showing it.
    const QString markup = QStringLiteral("<font color=red size=7>");
    Track named = track("t0");
    named.id = "named";
    named.title = markup.toStdString() + "Titre";
    named.artistName = markup.toStdString() + "Artiste";
    named.albumTitle = markup.toStdString() + "Album";
    play({named});
    open();
    const std::vector<QQuickItem*> texts = textsHolding(find("nowPlayingLeft"), markup);
    // The counts guard the loops below, which would pass without checking anything if no text were
    // found.
    EXPECT_EQ(texts.size(), 3U) << "the title, the artist and the album";
    // The player bar beneath and the queue beside show them as written too.
    std::vector<QQuickItem*> elsewhere = textsHolding(find("playerBar"), markup);
    const std::vector<QQuickItem*> inQueue = textsHolding(find("nowPlayingSide"), markup);
    EXPECT_EQ(elsewhere.size(), 2U) << "the bar's title and subtitle";
    EXPECT_EQ(inQueue.size(), 2U) << "the queue row's title and artist";
    elsewhere.insert(elsewhere.end(), inQueue.begin(), inQueue.end());
    for (QQuickItem* shownText : texts) {
        EXPECT_TRUE(showsAsWritten(*shownText)) << shownText->property("text").toString().toStdString();
    }
    for (QQuickItem* shownText : elsewhere) {
        EXPECT_TRUE(showsAsWritten(*shownText)) << shownText->property("text").toString().toStdString();
    }
}

TEST_F(NowPlayingTest, ArtistAndAlbumButtonsOpenTheirPageAndClose) {
    const Track t0 = track("t0");
    play({t0});
    open();
    EXPECT_TRUE(shown("nowPlayingAlbumDash"));
    for (const char* name : {"nowPlayingArtist", "nowPlayingAlbum"}) {
        QQuickItem* button = find(name);
        EXPECT_EQ(button->width(), button->implicitWidth())
            << name << " as wide as its text, neither cut nor padded";
    }
    // The row of buttons is centred as a whole, within one pixel of the title's centre.
    EXPECT_NEAR(centre(*find("nowPlayingArtistRow")).x(), centre(*find("nowPlayingTitle")).x(), 1)
        << "centred under the title";
    click("nowPlayingArtist");
    EXPECT_FALSE(app.showNowPlaying());
    // Must hold before last() is called, which an empty list doesn't allow.
    ASSERT_FALSE(app.path().isEmpty());
    EXPECT_EQ(app.path().last(), (Route{Route::Kind::artist, QString::fromStdString(t0.artistID)}));

    open();
    click("nowPlayingAlbum");
    EXPECT_FALSE(app.showNowPlaying());
    EXPECT_EQ(app.path().last(), (Route{Route::Kind::album, QString::fromStdString(t0.albumID)}));
}

TEST_F(NowPlayingTest, AnUnknownStoredSideShowsTheQueueAndTheChoiceOutlivesThePanel) {
    // Stored before the panel opens and none of the three known names, so the panel falls back to
    // the queue.
    ownContext.viewSettings()->setNowPlayingPanel(QStringLiteral("paroles"));
    std::vector<Track> five;
    for (const char* id : {"t0", "t1", "t2", "t3", "t4"}) {
        five.push_back(track(id));
    }
    // Starts at index 2 of five, so t3 and t4 remain: the "2 à suivre" checked below.
    play(five, 2);
    open();
    EXPECT_EQ(find("sidePicker")->property("currentIndex").toInt(), 0);
    auto* side = find("sidePanel")->property("item").value<QQuickItem*>();
    ASSERT_TRUE(side);
    EXPECT_EQ(side->objectName(), "queueView");
    EXPECT_TRUE(side->property("embedded").toBool());
    EXPECT_EQ(text("queueUpcoming"), "2 à suivre");

    click("sideQueue");
    // The queue was already showing, yet clicking its segment still stores it, in place of the
    // unknown "paroles".
    EXPECT_EQ(app.defaults().string(QStringLiteral("nowPlayingPanel")), "queue");
    app.setShowNowPlaying(false);
    settle();
    open();
    EXPECT_EQ(find("sidePanel")->property("item").value<QQuickItem*>()->objectName(), "queueView");
    // A new ViewSettings over the same defaults reads what was really stored, not a value kept by
    // the one in use.
    EXPECT_EQ(ViewSettings(app.defaults()).nowPlayingPanel(), "queue") << "what the next launch reads";
}

// How far the text of `button` stands out from its face, from 0 to 1: its colour laid over the
// face's (the text may be translucent), as a difference of luminance.
double textContrast(QQuickItem* button) {
    auto* palette = button->property("palette").value<QObject*>();
    const QColor face = palette->property("button").value<QColor>();
    const QColor text = button->property("contentItem").value<QObject*>()->property("color").value<QColor>();
    const auto luminance = [](double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
    // White text at alpha 0.3 on a black face blends to 0.3 in each channel, a contrast of 0.3;
    // the same text when opaque gives 1.
    const double a = text.alphaF();
    return std::abs(luminance(a * text.redF() + (1 - a) * face.redF(),
                              a * text.greenF() + (1 - a) * face.greenF(),
                              a * text.blueF() + (1 - a) * face.blueF()) -
                    luminance(face.redF(), face.greenF(), face.blueF()));
}

// "Vider la suite" with nothing to follow looks disabled in the panel's dark footer as it does in the
// light popover: its text fades well into its face.
TEST_F(NowPlayingTest, TheClearButtonLooksDisabledInTheDarkFooterAsInThePopover) {
    play({track("t0"), track("t1")});
    open();
    // Looks the button up anew at each call and takes the visible one of that name. Gives null
    // when there is none, which callers don't check.
    const auto footerButton = [&] {
        QQuickItem* found = nullptr;
        visitTree(find("sidePanel"), [&](QObject* next) {
            auto* item = qobject_cast<QQuickItem*>(next);
            if (item && item->objectName() == "queueClearUpcoming" && item->isVisible()) {
                found = item;
            }
            return found != nullptr;
        });
        return found;
    };
    ASSERT_TRUE(footerButton()->isEnabled()) << "one item follows";
    // Measured while the button is enabled, before the jump: the disabled contrast is judged
    // against it, not against a fixed number, so the test holds for any palette.
    const double enabled = textContrast(footerButton());

    // Index 1 is the last of the two tracks, so nothing follows it and the button has nothing to
    // clear.
    app.playback().jump(app.playback().queue().items()[1].id);
    settle();
    ASSERT_EQ(text("queueUpcoming"), "0 à suivre");
    ASSERT_FALSE(footerButton()->isEnabled());
    EXPECT_LT(textContrast(footerButton()), enabled * 0.6) << "dark footer";

    app.setShowNowPlaying(false);
    app.setShowQueue(true);
    settle();
    // Searched inside the popover, since the panel's footer uses the same object name. The last
    // track is still current, so it starts disabled.
    QQuickItem* header = find(find<QObject>("queuePopover"), "queueClearUpcoming");
    ASSERT_FALSE(header->isEnabled());
    // Back to the first track so that one follows again: the light popover needs its own enabled
    // contrast to compare with.
    app.playback().jump(app.playback().queue().items()[0].id);
    settle();
    const double headerEnabled = textContrast(header);
    app.playback().jump(app.playback().queue().items()[1].id);
    settle();
    EXPECT_LT(textContrast(header), headerEnabled * 0.6) << "light popover";
}

TEST_F(NowPlayingTest, EachSideChosenIsStoredMadeAfreshAndShownAgainOnReopen) {
    play({track("t0")});
    open();
    struct Case {
        const char* segment;
        const char* stored;
        const char* shown;
    };
    QQuickItem* before = nullptr;
    for (const Case& c :
         {Case{"sideLyrics", "lyrics", "lyricsPanel"}, Case{"sideInfo", "info", "signalPathPanel"},
          Case{"sideQueue", "queue", "queueView"}, Case{"sideLyrics", "lyrics", "lyricsPanel"}}) {
        click(c.segment);
        EXPECT_EQ(app.defaults().string(QStringLiteral("nowPlayingPanel")), c.stored);
        auto* side = find("sidePanel")->property("item").value<QQuickItem*>();
        ASSERT_TRUE(side) << c.segment;
        EXPECT_EQ(side->objectName(), c.shown);
        // Compared with the side shown just before; for the first case that is null.
        EXPECT_NE(side, before) << "a new panel for each choice";
        EXPECT_EQ(side->width(), 380);
        before = side;
    }
    app.setShowNowPlaying(false);
    settle();
    open();
    // The last case chose the lyrics, the second segment, so that is what reopening must show.
    EXPECT_EQ(find("sidePicker")->property("currentIndex").toInt(), 1);
    EXPECT_EQ(find("sidePanel")->property("item").value<QQuickItem*>()->objectName(), "lyricsPanel");
}

TEST_F(NowPlayingTest, TheBackdropIsMadeOffTheMainThreadOnceForEachCover) {
    Track covered = track("t0");
    covered.id = "covered";
    // An ID used by no other test here: the shared backdrop cache is expected to hold nothing for
    // it at first.
    covered.artworkID = "backdrop-test-cover";
    // Before play(), or a fetch could finish before the checks on the empty backdrop.
    covers->hold();
    play({covered});
    open();
    // Once a fetch has begun and is held, the settle() below shows that the main thread isn't
    // waiting for it.
    waitUntil([&] { return covers->fetches() > 0; }, "a cover is fetched");
    // The panel draws while the cover is on its way.
    settle();
    auto* made = find<QObject>("backdropSource");
    EXPECT_EQ(made->property("source").toString(), "");
    EXPECT_TRUE(BackdropCache::shared().image(QStringLiteral("backdrop-test-cover")).isNull());

    covers->release();
    waitUntil([&] { return !made->property("source").toString().isEmpty(); }, "the backdrop is made");
    EXPECT_FALSE(covers->fetchedOnMainThread());
    const QString source = made->property("source").toString();
    // The URL names the backdrop image provider and the artwork ID, so tracks that share a cover
    // share a backdrop.
    EXPECT_EQ(source, "image://backdrop/backdrop-test-cover");
    settle();
    QQuickItem* image = find("backdropImage");
    EXPECT_EQ(image->property("source").toUrl(), QUrl(source));
    EXPECT_EQ(image->property("status").toInt(), 1) << "ready";
    EXPECT_EQ(image->property("sourceSize").toSize().height(), 128);

    // Opened again, the panel shows it from its first frame: no fetch can answer now.
    app.setShowNowPlaying(false);
    settle();
    // Held again before reopening, so the backdrop can only come from what was kept; the checks
    // below therefore don't wait for it.
    covers->hold();
    open();
    EXPECT_EQ(find<QObject>("backdropSource")->property("source").toString(), source);
    EXPECT_EQ(find("backdropImage")->property("source").toUrl(), QUrl(source));

    // A track without a cover leaves the black fill.
    Track bare = covered;
    // An ID of its own makes this another track, so the panel has a change to follow when the
    // cover goes.
    bare.id = "bare";
    bare.artworkID.reset();
    play({bare});
    EXPECT_EQ(find("backdropImage")->property("source").toUrl(), QUrl());
}

} // namespace
} // namespace lyrelle
