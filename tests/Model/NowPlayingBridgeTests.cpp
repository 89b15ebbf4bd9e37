/*
 * Plays a desktop's media-control client against the bridge: the client sits on its own connection
 * to a private bus, calls methods and reads properties, and the tests compare the answers with the
 * model's player. Changes in the model travel out when the bridge is updated or the model ticks,
 * and a track change goes out at once. Commands travel the other way, from the client to the
 * PlaybackController. Calls are asynchronous and the event loop is turned until the answer is in,
 * so state can be checked right after each one.
 */
#include "Audio/PlaybackController.hpp"
#include "Model/AppSettings.hpp"
#include "Model/ModelFixture.hpp"
#include "Model/NowPlayingBridge.hpp"
#include "Model/PrivateBusConnections.hpp"
#include "Platform/ApplicationId.hpp"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QSignalSpy>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;

// Given to the bridge as the name to register and used by the client as the address of its calls,
// so both ends must use this one constant.
const QString service = QStringLiteral("org.mpris.MediaPlayer2.lyrelle");
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
// Playback commands and properties sit on this interface. Identity, DesktopEntry, Raise and Quit
// are asked on org.mpris.MediaPlayer2 instead.
const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The artist and the album artist differ on purpose, so metadata built from the wrong one fails
// the comparison with "Ann".
Track track(const std::string& id, const std::string& title) {
    Track made;
    made.id = id;
    made.title = title;
    made.artistName = "Ann";
    made.albumArtistName = "Various";
    made.albumTitle = "Album " + title;
    made.durationMs = 200'000;
    return made;
}

// A model whose player plays tracks the test resolves by hand, a bridge on a private bus, and a
// media-control client on a connection of its own. The tick never fires by itself.
class NowPlayingBridgeTest : public test::ModelFixture {
protected:
    // The order matters: build() has to run before the model is used, the resolver must be in
    // place before anything plays, and the client subscribes before a test acts, so its recorders
    // see the announcements from the first one on.
    NowPlayingBridgeTest() {
        build();
        resolver.serve(model->playback());
        bridge = std::make_unique<NowPlayingBridge>(
            *model, app,
            NowPlayingBridge::Options{.serviceName = service, .spoolDirectory = folder / "spool"});
        // The recorder's slot takes the whole message, so the arguments stay as they came and each
        // test unpacks the ones it needs.
        client.connect(service, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), &changes, SLOT(record(QDBusMessage)));
        client.connect(service, objectPath, player, QStringLiteral("Seeked"), &seeks,
                       SLOT(record(QDBusMessage)));
    }

    // Plays `tracks` from the first; the first resolves and the engine opens it.
    void plays(const std::vector<Track>& tracks) {
        // The engine has nothing loaded until the resolver has succeeded and the events have run,
        // and only then does the last load hold the token that Ready must quote. The decoder
        // reports 44100 * 200 frames at 44.1 kHz, which is 200 s and agrees with the track's
        // 200'000 ms.
        model->playback().play(tracks, 0, false);
        resolver.succeed();
        QCoreApplication::processEvents();
        model->playback().handleEvent(
            engineEvent::Ready{engine->loads.back().token, DecoderInfo{44100, 2, 16, 44100 * 200, "flac"}});
    }

    // Sends `call` from the client and turns the event loop until the answer is there.
    QDBusMessage ask(const QDBusMessage& call) {
        // A blocking call would stop the event loop that the bridge needs in order to answer, as
        // both ends are used from this thread.
        QDBusPendingCall pending = client.asyncCall(call);
        EXPECT_TRUE(test::spinUntil([&] { return pending.isFinished(); }));
        // Signals the service sent before its answer were posted before the answer came in.
        QCoreApplication::processEvents();
        // After a timeout the expectation above has failed and this is an invalid message without
        // arguments, so callers must read arguments in a way that tolerates an empty list.
        return pending.reply();
    }

    // The reply's type is not checked here. The tests judge a command by the state it leaves in
    // the player.
    QDBusMessage callPlayer(const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, player, method);
        call.setArguments(arguments);
        return ask(call);
    }

    // Get answers with one value wrapped in a D-Bus variant, which is unwrapped here. On an error
    // reply the expectation fails, and reading through value() keeps a reply without arguments
    // from being indexed out of range.
    QVariant property(const QString& interface, const QString& name) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << interface << name;
        const QDBusMessage reply = ask(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name.toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // Qt leaves a map nested in a variant marshalled as a QDBusArgument, so it has to be cast to a
    // QVariantMap before its keys can be read.
    QVariantMap metadata() {
        return qdbus_cast<QVariantMap>(property(player, QStringLiteral("Metadata")).value<QDBusArgument>());
    }

    // The properties each PropertiesChanged signal so far announced, in order.
    std::vector<QVariantMap> announced() {
        std::vector<QVariantMap> all;
        // PropertiesChanged carries the interface name, the changed properties and the invalidated
        // names, in that order, so the map is argument 1. The list is rebuilt on each call because
        // messages keep coming in while a test spins the loop.
        for (const QDBusMessage& message : changes.messages) {
            all.push_back(qdbus_cast<QVariantMap>(message.arguments().value(1).value<QDBusArgument>()));
        }
        return all;
    }

    // Declaration order is the order of construction: both connections come from the bus.
    // Destruction runs backwards, so the bridge goes before the connection it was given.
    test::PrivateBusConnections bus;
    QDBusConnection app = bus.connect(QStringLiteral("app"));
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    test::ManualResolver resolver;
    // Made in the constructor's body, not in an initializer, because it takes the model, which is
    // ready only after build().
    std::unique_ptr<NowPlayingBridge> bridge;
    test::SignalRecorder changes;
    test::SignalRecorder seeks;
};

// Walks through stopped, playing, paused and the next track, reading each state back over the bus,
// then checks the signals those steps sent. The explicit update(false) stands in for the tick.
TEST_F(NowPlayingBridgeTest, ShowsTheTrackAndItsStateAndAnnouncesTheirChanges) {
    EXPECT_EQ(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")).toString(),
              QStringLiteral("Lyrelle"));
    EXPECT_EQ(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("DesktopEntry")).toString(),
              QString::fromLatin1(desktopEntryId))
        << "the installed entry, in every build";
    EXPECT_EQ(property(player, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));

    plays({track("t1", "Premier"), track("t2", "Second")});
    bridge->update(false);
    const QVariantMap first = metadata();
    EXPECT_EQ(first.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Premier"));
    EXPECT_EQ(first.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("Ann")});
    EXPECT_EQ(first.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Album Premier"));
    // Track lengths are in milliseconds and MPRIS uses microseconds: 200'000 ms * 1000 =
    // 200'000'000.
    EXPECT_EQ(first.value(QStringLiteral("mpris:length")).toLongLong(), 200'000'000);
    EXPECT_EQ(first.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>(),
              NowPlayingBridge::trackObjectPath("t1"));
    EXPECT_FALSE(first.contains(QStringLiteral("mpris:artUrl"))) << "no session, no artwork";
    EXPECT_EQ(property(player, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    // The first of two queued tracks is current, so there is one to go to.
    EXPECT_TRUE(property(player, QStringLiteral("CanGoNext")).toBool());

    model->playback().pause();
    bridge->update(false);
    EXPECT_EQ(property(player, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));

    // A track change publishes at once, without waiting for the tick.
    model->playback().next();
    EXPECT_EQ(metadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Second"));

    // Signals arrive through the event loop, so they are awaited. Three are needed, for the start,
    // the pause and the track change, and the assertion stops the test before the indexes below
    // could run past the end.
    ASSERT_TRUE(test::spinUntil([&] { return announced().size() >= 3; }));
    const std::vector<QVariantMap> told = announced();
    EXPECT_EQ(told[0].value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_TRUE(told[0].contains(QStringLiteral("Metadata")));
    // Comparing the whole key list shows that a pause does not send the metadata again.
    EXPECT_EQ(told[1].keys(), QStringList{QStringLiteral("PlaybackStatus")}) << "only what changed";
    EXPECT_TRUE(told[2].contains(QStringLiteral("Metadata")));
    for (const QVariantMap& properties : told) {
        EXPECT_FALSE(properties.contains(QStringLiteral("Position"))) << "read on demand, never announced";
    }
}

// The move to 0.4 s must cause no Seeked signal, the one to 10.4 s exactly one. Positions are
// seconds in the player and microseconds on the bus, so 10.4 becomes 10'400'000.
TEST_F(NowPlayingBridgeTest, ASeekIsAnnouncedOnTheNextTickAndASmallDriftIsNot) {
    plays({track("t1", "Premier")});
    model->tick();
    model->playback().seek(0.4);
    model->tick();
    model->playback().seek(10.4);
    model->tick();

    // Answered after the signals the bridge sent before it, so all of them are in by then.
    EXPECT_EQ(property(player, QStringLiteral("Position")).toLongLong(), 10'400'000);
    ASSERT_EQ(seeks.messages.size(), 1);
    EXPECT_EQ(seeks.messages.first().arguments().value(0).toLongLong(), 10'400'000);
}

// Each command builds on the state left by the one before, so the order of the calls matters. The
// player can be read straight after a call because ask() returns only once the answer is in.
TEST_F(NowPlayingBridgeTest, EveryCommandReachesThePlayer) {
    plays({track("t1", "Premier"), track("t2", "Second")});
    bridge->update(false);
    PlaybackController& playback = model->playback();

    callPlayer(QStringLiteral("Pause"));
    EXPECT_FALSE(playback.isPlaying());
    callPlayer(QStringLiteral("Play"));
    EXPECT_TRUE(playback.isPlaying());
    callPlayer(QStringLiteral("PlayPause"));
    EXPECT_FALSE(playback.isPlaying());
    callPlayer(QStringLiteral("PlayPause"));
    EXPECT_TRUE(playback.isPlaying());

    // Seek takes an offset and SetPosition an absolute place: from 0, 5'000'000 µs leads to 5 s,
    // then 7'000'000 µs leads to 7 s and not to 12. The qlonglong makes Qt send a 64-bit integer,
    // the type both methods declare.
    callPlayer(QStringLiteral("Seek"), {qlonglong(5'000'000)});
    EXPECT_DOUBLE_EQ(playback.position(), 5);
    callPlayer(QStringLiteral("SetPosition"),
               {QVariant::fromValue(NowPlayingBridge::trackObjectPath("t1")), qlonglong(7'000'000)});
    EXPECT_DOUBLE_EQ(playback.position(), 7);
    callPlayer(QStringLiteral("SetPosition"),
               {QVariant::fromValue(NowPlayingBridge::trackObjectPath("t2")), qlonglong(1'000'000)});
    EXPECT_DOUBLE_EQ(playback.position(), 7) << "a position for a track that is not current is stale";

    callPlayer(QStringLiteral("Stop"));
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_DOUBLE_EQ(playback.position(), 7) << "stopping keeps the place";

    callPlayer(QStringLiteral("Next"));
    EXPECT_EQ(playback.currentTrack()->id, "t2");
    callPlayer(QStringLiteral("Previous"));
    EXPECT_EQ(playback.currentTrack()->id, "t1");

    // The bridge passes Raise and Quit on as signals. One of each shows that neither call sets off
    // the other's signal.
    QSignalSpy raised(bridge.get(), &NowPlayingBridge::raiseRequested);
    QSignalSpy quit(bridge.get(), &NowPlayingBridge::quitRequested);
    for (const char* method : {"Raise", "Quit"}) {
        ask(QDBusMessage::createMethodCall(service, objectPath, QStringLiteral("org.mpris.MediaPlayer2"),
                                           QString::fromLatin1(method)));
    }
    EXPECT_EQ(raised.count(), 1);
    EXPECT_EQ(quit.count(), 1);
}

// Checks the client's writes against the setting and the engine first, then a change of the
// setting against what the client is told.
TEST_F(NowPlayingBridgeTest, TheVolumeFollowsTheSettingBothWays) {
    AppSettings& settings = model->settings();
    EXPECT_DOUBLE_EQ(property(player, QStringLiteral("Volume")).toDouble(), 0.8) << "the registered default";

    // The value must be wrapped in a QDBusVariant, since Set expects a variant and a bare double
    // would give the call another signature. An out-of-range volume must still get a normal reply,
    // not an error.
    const auto setVolume = [&](double volume) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        call << player << QStringLiteral("Volume") << QVariant::fromValue(QDBusVariant(volume));
        EXPECT_EQ(ask(call).type(), QDBusMessage::ReplyMessage) << volume;
    };
    struct Row {
        double asked;
        double stored;
    };
    // Values outside 0 to 1 are clamped: 1.7 is stored as 1.0 and -0.2 as 0.0.
    for (const Row& row : {Row{0.5, 0.5}, Row{1.7, 1.0}, Row{-0.2, 0.0}}) {
        setVolume(row.asked);
        EXPECT_DOUBLE_EQ(settings.volume(), row.stored) << row.asked;
        // The engine gets the square of the setting, so a stored 0.5 is applied as 0.25.
        EXPECT_FLOAT_EQ(engine->applied.back().volume, float(row.stored * row.stored))
            << "the player follows";
        EXPECT_DOUBLE_EQ(property(player, QStringLiteral("Volume")).toDouble(), row.stored) << row.asked;
    }
    setVolume(std::nan(""));
    EXPECT_DOUBLE_EQ(settings.volume(), 0.0) << "not a number changes nothing";

    // A change made here is announced, and only the volume with it.
    changes.messages.clear();
    settings.setVolume(0.3);
    ASSERT_TRUE(test::spinUntil([&] { return !announced().empty(); }));
    // Equality of the whole map means that no other property came along in the same signal.
    EXPECT_EQ(announced().front(), (QVariantMap{{QStringLiteral("Volume"), 0.3}}));
}

// D-Bus path elements allow only ASCII letters, digits and underscores, so spaces, accents,
// slashes and an empty id all need encoding. "a/b" and "a.b" would become the same path if each
// forbidden character were simply replaced by one fixed character.
TEST(NowPlayingTrackPathTest, AnyTrackIdBecomesAValidDistinctObjectPath) {
    const std::string ids[] = {"file:/home/ann/Musique/été 2/01 - Intro.flac", "3f2a-44b1", "", "a/b", "a.b"};
    QSet<QString> seen;
    for (const std::string& id : ids) {
        const QString made = NowPlayingBridge::trackObjectPath(id).path();
        // An invalid path comes back empty.
        EXPECT_TRUE(made.startsWith(QStringLiteral("/app/lyrelle/track/"))) << id;
        seen.insert(made);
    }
    EXPECT_EQ(seen.size(), qsizetype(std::size(ids)));
}

} // namespace
} // namespace lyrelle
