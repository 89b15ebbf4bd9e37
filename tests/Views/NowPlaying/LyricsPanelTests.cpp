/*
 * Drives the lyrics panel through whole playback scenarios and reads the result from its QML items
 * by object name. A test first sets the server's answer for a track, starts playback, whose
 * sources it completes by hand, reports a position through the scripted engine, then makes the
 * window and waits for the lines. Answers must be in place before the panel asks for them, and a
 * position must follow a load. A gate keeps an answer waiting, so that tests can look at the panel
 * between a track change and the arrival of its lyrics.
 */
#include "Audio/PlaybackController.hpp"
#include "Library/LibraryStore.hpp"
#include "Library/Lyrics.hpp"
#include "Views/ViewFixture.hpp"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace lyrelle {
namespace {

// The lyrics panel alone over the model's real player (its engine scripted by the test) and the
// server double's lyrics routes.
class LyricsPanelTest : public test::SessionViewFixture {
protected:
    // Served before any test body runs, so that play() and next() can complete the player's source
    // requests themselves.
    LyricsPanelTest() { resolver.serve(app.playback()); }

    // Tests assign the result to `window`, which the clicks and the accessibility queries use. The
    // default height is for tests that don't look at scrolling; those about centring pass 200, so
    // that eight lines overflow the view.
    QQuickWindow& panel(int height = 600) {
        return scene("Window { width: 380; height: " + QByteArray::number(height) +
                     "; color: \"black\"\n LyricsPanel {} }");
    }

    // The server's lyrics of `trackID`: ready, one line per text, `step` milliseconds apart.
    test::Answer lyricsAnswer(const std::vector<std::string>& texts, std::int64_t step = 5000) {
        Lyrics lyrics{.state = "ready", .language = "fr"};
        for (std::size_t at = 0; at < texts.size(); ++at) {
            // Each line ends 500 ms before the next starts. With the default step, the sixth text
            // (index 5) runs from 25000 to 29500 ms.
            const auto t = std::int64_t(at) * step;
            lyrics.lines.push_back({.t = t, .e = t + step - 500, .text = texts[at]});
        }
        return test::Answer::json(200, lyrics.toJson().dump());
    }
    void answerLyrics(const std::string& trackID, test::Answer answer) {
        // The route carries the track's ID, so one track's answer can be held while another's
        // comes at once.
        server.on("GET", "/api/v1/library/tracks/" + trackID + "/lyrics", std::move(answer));
    }

    // The ID must be in the store: the result is dereferenced unchecked.
    Track track(const std::string& id) const { return *store().track(id); }
    test::ScriptedEngine& scripted() const { return *test::ModelFixture::engine; }

    // Plays t0 then t1; t0's source is there at once.
    void play() {
        // Starts at the first of the two, so that next() moves on to t1.
        app.playback().play({track("t0"), track("t1")}, 0, false);
        resolver.succeed(0);
        settle();
    }
    void next() {
        app.playback().next();
        resolver.succeed(0);
        settle();
    }
    // The engine plays the current load at `position`.
    void report(double position) {
        // The status takes the token of the latest load, so that it speaks for the track now
        // playing. Needs a load to exist: call play() first, as back() on an empty list is
        // undefined.
        scripted().currentStatus.token = scripted().loads.back().token;
        scripted().currentStatus.position = position;
        scripted().currentStatus.duration = 200;
        scripted().currentStatus.info = DecoderInfo{
            .sampleRate = 44100, .channels = 2, .bitDepth = 16, .lengthFrames = 0, .formatID = "flac"};
        // Polled once every field is written, so that the controller sees one consistent status.
        app.playback().poll();
        settle();
    }

    // The texts of the lines shown; empty when none show.
    QStringList shownLines() const {
        QStringList texts;
        // A hidden list counts as no lines, even if its line items still exist.
        if (!find("lyricsLines")->isVisible()) {
            return texts;
        }
        // Line items are numbered from 0 without gaps; the first number not found ends the list.
        for (int at = 0; QQuickItem* line = find("lyricLine" + QString::number(at)); ++at) {
            texts.append(line->property("text").toString());
        }
        return texts;
    }
    bool spinning() const { return find("lyricsSpinner")->isVisible(); }

    test::ManualResolver resolver;
};

TEST_F(LyricsPanelTest, TheLineSungIsHighlightedFollowedAndAClickSeeksToALine) {
    answerLyrics("t0", lyricsAnswer({"Un", "Deux", "Trois", "Quatre", "Cinq", "Six", "Sept", "Huit"}));
    play();
    report(25.9); // "Six" is sung before the lines show
    window = &panel(200);
    waitUntil([&] { return shownLines().size() == 8; }, "the lines show");
    EXPECT_FALSE(spinning());
    auto* scroller = find("lyricsLines");
    // The lines just before, at and after the current one: a line already sung is at 0.35, the
    // current one at 1, one still to come at 0.55. At 25.9 s the 150 ms lead gives 26050 ms, past
    // the 25000 of index 5 and short of the 30000 of index 6.
    const auto opacities = [&] {
        std::vector<double> seen;
        for (int at = 4; at < 7; ++at) {
            seen.push_back(find("lyricLine" + QString::number(at))->opacity());
        }
        return seen;
    };
    EXPECT_EQ(opacities(), (std::vector<double>{0.35, 1, 0.55}));
    EXPECT_DOUBLE_EQ(find("lyricLine5")->scale(), 1.03);
    EXPECT_DOUBLE_EQ(find("lyricLine6")->scale(), 1);
    EXPECT_EQ(scroller->property("contentY").toDouble(), 0) << "no scroll when the lines first show";

    // Another line: brought to the centre.
    report(14.86);
    // 14.86 s is 140 ms before "Quatre" starts at 15000, but the lead brings it to 15010 ms, so
    // index 3 is already current.
    QQuickItem* fourth = find("lyricLine3");
    // Mapped into the scroller's own coordinates, so the result takes the scroll offset into
    // account.
    const double middle = fourth->mapToItem(scroller, QPointF(0, fourth->height() / 2)).y();
    EXPECT_NEAR(middle, scroller->height() / 2, 1);

    // Clicking a line seeks to its start; the highlight moves once the position has.
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(*find("lyricLine4")));
    settle();
    // Index 4 starts at 4 × 5000 ms; the player seeks in seconds, hence 20.
    EXPECT_EQ(scripted().seeks, std::vector<double>{20});
    report(20);
    EXPECT_DOUBLE_EQ(find("lyricLine4")->opacity(), 1);
    EXPECT_DOUBLE_EQ(find("lyricLine3")->opacity(), 0.35);
}

// What a screen reader reads: every line by its text, in order, the line sung marked as selected;
// pressing a line seeks to it, as a click does.
TEST_F(LyricsPanelTest, AScreenReaderReadsEachLineAndWhichIsSung) {
    answerLyrics("t0", lyricsAnswer({"Un", "Deux", "<b>Trois</b>"}));
    play();
    report(6);
    window = &panel();
    waitUntil([&] { return shownLines().size() == 3; }, "the lines show");
    // The lines in the window's accessible tree, by their names, with whether each is selected.
    const auto read = [&] {
        std::vector<std::pair<std::string, bool>> lines;
        // A depth-first walk with its own stack. Children are pushed from last to first, so that
        // they are popped in their order and the lines come out as a screen reader would meet
        // them.
        std::vector<QAccessibleInterface*> open{QAccessible::queryAccessibleInterface(window)};
        while (!open.empty()) {
            QAccessibleInterface* next = open.back();
            open.pop_back();
            if (next->role() == QAccessible::ListItem) {
                lines.emplace_back(next->text(QAccessible::Name).toStdString(), next->state().selected);
            }
            for (int at = next->childCount() - 1; at >= 0; --at) {
                open.push_back(next->child(at));
            }
        }
        return lines;
    };
    using Lines = std::vector<std::pair<std::string, bool>>;
    // 6 s with the lead is 6150 ms, within the second line. The third name keeps its tags: it is
    // read as text, not as markup.
    EXPECT_EQ(read(), (Lines{{"Un", false}, {"Deux", true}, {"<b>Trois</b>", false}}));
    report(11);
    EXPECT_EQ(read(), (Lines{{"Un", false}, {"Deux", false}, {"<b>Trois</b>", true}}));

    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(find("lyricLine0"));
    ASSERT_TRUE(first && first->actionInterface());
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(scripted().seeks, std::vector<double>{0});
}

// Unlike lines shown for the first time, which don't scroll, lines that take the place of others
// do. t1's answer is held so that the position is already at "Six" when its lines arrive, with
// t0's two still on screen.
TEST_F(LyricsPanelTest, LinesThatReplaceLinesBringTheLineSungToTheCentre) {
    answerLyrics("t0", lyricsAnswer({"Court", "Bref"}));
    auto gate = std::make_shared<test::Gate>();
    answerLyrics(
        "t1",
        lyricsAnswer({"Un", "Deux", "Trois", "Quatre", "Cinq", "Six", "Sept", "Huit"}).heldBeforeHead(gate));
    play();
    report(0);
    window = &panel(200);
    waitUntil([&] { return shownLines().size() == 2; }, "t0's lines show");
    next();
    report(25.9); // t1's "Six"
    // The request must have reached the gate before it opens, which shows that t1's lyrics were
    // really asked for while t0's lines were up.
    ASSERT_TRUE(gate->waitForWaiters(1, std::chrono::seconds(20)));
    gate->open();
    waitUntil([&] { return shownLines().size() == 8; }, "t1's lines show");
    QQuickItem* scroller = find("lyricsLines");
    QQuickItem* sixth = find("lyricLine5");
    EXPECT_NEAR(sixth->mapToItem(scroller, QPointF(0, sixth->height() / 2)).y(), scroller->height() / 2, 1);
}

// At position 0 the lead reaches 150 ms, short of the first start at 200, so no line is current
// and both keep the opacity of lines to come.
TEST_F(LyricsPanelTest, BeforeTheFirstLineEveryLineIsDimmedAlike) {
    Lyrics lyrics{.state = "ready"};
    lyrics.lines = {{.t = 200, .e = 900, .text = "Plus tard"}, {.t = 1000, .e = 1900, .text = "Encore"}};
    answerLyrics("t0", test::Answer::json(200, lyrics.toJson().dump()));
    play();
    report(0);
    window = &panel();
    waitUntil([&] { return shownLines().size() == 2; }, "the lines show");
    EXPECT_DOUBLE_EQ(find("lyricLine0")->opacity(), 0.55);
    EXPECT_DOUBLE_EQ(find("lyricLine1")->opacity(), 0.55);
    EXPECT_DOUBLE_EQ(find("lyricLine0")->scale(), 1);
}

TEST_F(LyricsPanelTest, OldLinesStayWithoutSpinnerUntilTheNextTracksAnswer) {
    answerLyrics("t0", lyricsAnswer({"Première", "Seconde"}));
    auto gate = std::make_shared<test::Gate>();
    answerLyrics("t1", test::Answer::json(200, R"({"state":"empty","lines":[]})").heldBeforeHead(gate));
    play();
    window = &panel();
    waitUntil([&] { return !shownLines().isEmpty(); }, "t0's lines show");

    next();
    ASSERT_TRUE(gate->waitForWaiters(1, std::chrono::seconds(20)));
    // Gives the panel time to clear its lines or show a spinner while the request is pending, so
    // that the checks below would catch it.
    settle();
    EXPECT_EQ(shownLines(), (QStringList{"Première", "Seconde"}));
    EXPECT_FALSE(spinning());

    gate->open();
    waitUntil([&] { return find("lyricsEmpty")->isVisible(); }, "t1's answer shows");
    EXPECT_EQ(find("emptyTitle")->property("text").toString(), "Instrumental");
    EXPECT_TRUE(shownLines().isEmpty());
}

TEST_F(LyricsPanelTest, AHeldAnswerHoldsUpNoPageAndIsNeverShownOnceItsTrackIsLeft) {
    auto gate = std::make_shared<test::Gate>();
    answerLyrics("t0", lyricsAnswer({"De A"}).heldBeforeHead(gate));
    answerLyrics("t1", lyricsAnswer({"De B"}));
    play();
    window = &panel();
    ASSERT_TRUE(gate->waitForWaiters(1, std::chrono::seconds(20)));
    settle();
    EXPECT_TRUE(spinning()) << "nothing is shown yet";

    // While t0's answer is held: a page's read, then the next track's lyrics.
    bool read = false;
    // The flag is set by the function the read returns, so the wait ends once the read's result
    // has been handed back, not merely when the read starts.
    app.readStore({}, [&read](LibraryStore&) -> std::function<void()> { return [&read] { read = true; }; });
    waitUntil([&] { return read; }, "a page read goes by");
    auto* lyrics = find<QObject>("lyricsModel");
    // Attached before next(), so that it counts t1's lines and would also count a late change
    // caused by t0's answer.
    QSignalSpy changes(lyrics, SIGNAL(lyricsChanged()));
    next();
    waitUntil([&] { return !shownLines().isEmpty(); }, "t1's lines show");
    EXPECT_EQ(shownLines(), QStringList{"De B"});
    EXPECT_FALSE(spinning());

    gate->open();
    // The cached lyrics show that t0's late answer was taken in; without this wait the checks
    // below could pass simply because it had not arrived.
    waitUntil([&] { return store().cachedLyrics("t0").has_value(); }, "t0's answer arrives");
    settle();
    EXPECT_EQ(shownLines(), QStringList{"De B"});
    EXPECT_EQ(changes.count(), 1) << "t0's lines never replaced what was shown";
}

TEST_F(LyricsPanelTest, NothingPlayingSaysThereAreNoLyrics) {
    window = &panel();
    // No track was played, so there is nothing to wait for: the empty state shows at once.
    EXPECT_TRUE(find("lyricsEmpty")->isVisible());
    EXPECT_FALSE(spinning());
    EXPECT_EQ(find("emptyTitle")->property("text").toString(), "Pas de paroles");
    // The message follows the connection.
    app.setIsOnline(true);
    settle();
    EXPECT_EQ(find("emptyMessage")->property("text").toString(),
              "Ce titre n’a pas de paroles sur le cluster.");
    app.setIsOnline(false);
    settle();
    EXPECT_EQ(find("emptyMessage")->property("text").toString(),
              "Les paroles de ce titre n’ont pas été mises en cache avant de passer hors ligne.");
}

} // namespace
} // namespace lyrelle
