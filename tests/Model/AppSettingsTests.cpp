/*
 * Checks how settings are read from an INI file, bounded, announced and written back. Tests put
 * raw text into the file's QSettings or call the setters, then build a second AppSettings over the
 * same UserDefaults to see what a later start would get. Writes through UserDefaults are held back
 * for a short delay, so a test that inspects stored values has to save first or let events run.
 * Further tables cover the choice of server address, the local network rule and the conversion of
 * volume and cache size.
 */
#include "Model/AppSettings.hpp"
#include "Model/ServerURLRule.hpp"
#include "Model/UserDefaults.hpp"
#include "Support/Eventually.hpp"
#include "Support/TempDir.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>

namespace lyrelle {
namespace {

class AppSettingsTest : public testing::Test {
protected:
    // The settings as a new start reads them from the file.
    std::unique_ptr<AppSettings> read() {
        // sync() writes out what store() has put into the settings object and reloads the file.
        // The new AppSettings then reads its values afresh instead of keeping those of an earlier
        // object.
        settings.sync();
        return std::make_unique<AppSettings>(defaults);
    }
    // Goes past UserDefaults and the setters, so a test can plant text that no setter would write.
    void store(const char* key, const QString& text) { settings.setValue(QString::fromLatin1(key), text); }
    QVariant stored(const char* key) {
        // Assigned values wait in the defaults until their delay has passed; without this save the
        // lookup could miss them. An invalid QVariant in return means that the key is absent.
        defaults.save();
        return settings.value(QString::fromLatin1(key));
    }
    // The file as another process reads it.
    QVariant inFile(const char* key) const {
        return QSettings(file, QSettings::IniFormat).value(QString::fromLatin1(key));
    }

    // These four members depend on each other in this order: the folder gives the path, the path
    // the settings, and the settings the defaults. Destruction runs in reverse, so the defaults
    // can still write to live settings when they go.
    test::TempDir folder;
    QString file = QString::fromStdString((folder / "Lyrelle.conf").string());
    QSettings settings{file, QSettings::IniFormat};
    UserDefaults defaults{settings};
};

TEST_F(AppSettingsTest, AFreshFileReadsTheDefaults) {
    const auto fresh = read();
    EXPECT_EQ(fresh->serverURL(), AppSettings::defaultServerURL());
    EXPECT_EQ(fresh->volume(), 0.8);
    EXPECT_EQ(fresh->maxConcurrentDownloads(), 3);
    EXPECT_EQ(fresh->streamCacheLimitGB(), 2.0);
    EXPECT_TRUE(fresh->notifyDownloads());
    for (const bool flag : {fresh->eqEnabled(), fresh->directMode(), fresh->normalize(),
                            fresh->matchSampleRate(), fresh->downloadedOnly(), fresh->forcedOffline()}) {
        EXPECT_FALSE(flag);
    }
    EXPECT_EQ(fresh->preamp(), 0);
    EXPECT_EQ(fresh->crossfade(), 0);
    EXPECT_EQ(fresh->eqGains(), QList<double>(10, 0.0));
    EXPECT_TRUE(fresh->outputDeviceUID().isEmpty());
    EXPECT_TRUE(fresh->shortcuts().empty());
    // The engine's volume is the square of the setting: 0.8 * 0.8 = 0.64.
    EXPECT_FLOAT_EQ(fresh->audioConfig().volume, 0.64F);
    // Registered defaults answer other readers of the same file too.
    EXPECT_EQ(defaults.integer(QStringLiteral("maxConcurrentDownloads")), 3);
    // The volume of 0.8 read above is a default and leaves no key behind in the settings.
    EXPECT_FALSE(stored("volume").isValid());
}

// One stored text and the check to run on the settings read from it. The name becomes part of the
// test's name, so it has to be unique within the suite and free of spaces and punctuation.
struct StoredCase {
    const char* name;
    const char* key;
    QString text;
    std::function<void(const AppSettings&)> check;
};

// GoogleTest finds this overload through the argument's namespace and prints the name in place of
// the raw bytes of the struct.
void PrintTo(const StoredCase& c, std::ostream* out) {
    *out << c.name;
}

class StoredValueTest : public AppSettingsTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValueTest, IsReadStrictlyAndWithinItsBounds) {
    store(GetParam().key, GetParam().text);
    // The object returned by read() lives until the end of the full expression, so the reference
    // given to the check stays valid throughout the call.
    GetParam().check(*read());
}

// Its parentheses hold the commas of a list together inside an EXPECT_EQ argument, where bare
// braces would be split by the preprocessor.
QList<double> gains(std::initializer_list<double> values) {
    return QList<double>(values);
}

// Integers outside 1 to 8 move to the nearest bound, so "20" reads as 8 and "-4" as 1, while text
// that is not an integer, such as "2.5", gives the default of 3. Gains need a JSON array of
// exactly ten numbers; nine, eleven or one string among them resets all ten to zero. A volume
// written as "0,5" or "nan" falls back to 0.8. The cache limit has no lower bound here: -0.5 is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Settings, StoredValueTest,
    testing::Values(StoredCase{"downloadsZero", "maxConcurrentDownloads", "0",
                               [](const AppSettings& s) { EXPECT_EQ(s.maxConcurrentDownloads(), 1); }},
                    StoredCase{"downloadsOne", "maxConcurrentDownloads", "1",
                               [](const AppSettings& s) { EXPECT_EQ(s.maxConcurrentDownloads(), 1); }},
                    StoredCase{"downloadsNegative", "maxConcurrentDownloads", "-4",
                               [](const AppSettings& s) { EXPECT_EQ(s.maxConcurrentDownloads(), 1); }},
                    StoredCase{"downloadsEight", "maxConcurrentDownloads", "8",
                               [](const AppSettings& s) { EXPECT_EQ(s.maxConcurrentDownloads(), 8); }},
                    StoredCase{"downloadsTwenty", "maxConcurrentDownloads", "20",
                               [](const AppSettings& s) { EXPECT_EQ(s.maxConcurrentDownloads(), 8); }},
                    StoredCase{"downloadsNotAnInteger", "maxConcurrentDownloads", "2.5",
                               [](const AppSettings& s) { EXPECT_EQ(s.maxConcurrentDownloads(), 3); }},
                    StoredCase{"gainsTen", "eqGains", "[1,2,3,4,5,6,7,8,9,-10]",
                               [](const AppSettings& s) {
                                   EXPECT_EQ(s.eqGains(), gains({1, 2, 3, 4, 5, 6, 7, 8, 9, -10}));
                               }},
                    StoredCase{"gainsNine", "eqGains", "[1,2,3,4,5,6,7,8,9]",
                               [](const AppSettings& s) { EXPECT_EQ(s.eqGains(), QList<double>(10, 0.0)); }},
                    StoredCase{"gainsEleven", "eqGains", "[1,2,3,4,5,6,7,8,9,10,11]",
                               [](const AppSettings& s) { EXPECT_EQ(s.eqGains(), QList<double>(10, 0.0)); }},
                    StoredCase{"gainsWithAString", "eqGains", R"([1,2,3,4,"5",6,7,8,9,10])",
                               [](const AppSettings& s) { EXPECT_EQ(s.eqGains(), QList<double>(10, 0.0)); }},
                    StoredCase{"gainsNotJson", "eqGains", "1, 2, 3",
                               [](const AppSettings& s) { EXPECT_EQ(s.eqGains(), QList<double>(10, 0.0)); }},
                    StoredCase{"volumeWithADecimalComma", "volume", "0,5",
                               [](const AppSettings& s) { EXPECT_EQ(s.volume(), 0.8); }},
                    StoredCase{"volumeNotFinite", "volume", "nan",
                               [](const AppSettings& s) { EXPECT_EQ(s.volume(), 0.8); }},
                    StoredCase{"flagNotCanonical", "notifyDownloads", "1",
                               [](const AppSettings& s) { EXPECT_TRUE(s.notifyDownloads()); }},
                    StoredCase{"flagFalse", "notifyDownloads", "false",
                               [](const AppSettings& s) { EXPECT_FALSE(s.notifyDownloads()); }},
                    StoredCase{"cacheLimitNegative", "streamCacheLimitGB", "-0.5",
                               [](const AppSettings& s) { EXPECT_EQ(s.streamCacheLimitGB(), -0.5); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppSettingsTest, AnAssignedValueIsWrittenAsItIsAndClampedWhenReadAgain) {
    auto current = read();
    current->setMaxConcurrentDownloads(12);
    current->setVolume(0.1);
    current->setEqGains(gains({0.5, -1.25, 0, 0, 0, 0, 0, 0, 0, 12}));
    // The running object keeps 12, and 12 is what gets written; the bound of 8 applies when the
    // value is next read.
    EXPECT_EQ(current->maxConcurrentDownloads(), 12);
    EXPECT_EQ(stored("maxConcurrentDownloads"), QStringLiteral("12"));
    EXPECT_EQ(stored("volume"), QStringLiteral("0.1"));

    // The stored() calls above have already saved the pending values, so this object reads the new
    // ones.
    const auto next = read();
    EXPECT_EQ(next->maxConcurrentDownloads(), 8);
    EXPECT_EQ(next->volume(), 0.1);
    EXPECT_EQ(next->eqGains(), gains({0.5, -1.25, 0, 0, 0, 0, 0, 0, 0, 12}));
}

TEST_F(AppSettingsTest, ChangesReachTheFileTogetherShortlyAfterAndWhenTheDefaultsGo) {
    auto current = read();
    // The volumes the file on disk held, step after step of a dragged slider.
    std::set<std::string> written;
    QElapsedTimer dragging;
    dragging.start();
    // Imitates a slider dragged from 0.01 to 0.60. Processing events at each step gives a pending
    // save its chance to run, and the file is then read as plain text to see what has really
    // reached the disk.
    for (int step = 1; step <= 60; ++step) {
        current->setVolume(step / 100.0);
        QCoreApplication::processEvents();
        std::ifstream text(file.toStdString());
        for (std::string line; std::getline(text, line);) {
            if (line.starts_with("volume=")) {
                // A set keeps distinct lines, so reading the same saved volume at several steps
                // counts once.
                written.insert(line);
            }
        }
    }
    EXPECT_EQ(current->volume(), 0.6) << "read before it is written";
    // The bound follows the time really spent, so a slow machine does not fail the test. If the
    // delay were 100 ms and the drag took 250 ms, at most 1 + 2 = 3 different volumes could have
    // been saved, far fewer than the 60 steps.
    EXPECT_LE(qint64(written.size()), 1 + dragging.elapsed() / UserDefaults::saveDelay.count())
        << "written at most once per delay, not at each step";
    EXPECT_TRUE(test::eventually(
        [&] {
            // The delayed save needs the event loop, so the polling itself has to process events.
            QCoreApplication::processEvents();
            return inFile("volume") == QStringLiteral("0.6");
        },
        std::chrono::seconds(30)));

    const QString other = QString::fromStdString((folder / "Other.conf").string());
    {
        // At the closing brace the defaults are destroyed first and the settings after them. No
        // event is processed and save() is not called, so the value can reach the file only
        // through that destruction.
        QSettings otherSettings(other, QSettings::IniFormat);
        UserDefaults otherDefaults(otherSettings);
        otherDefaults.setFlag(QStringLiteral("directMode"), true);
    }
    EXPECT_EQ(QSettings(other, QSettings::IniFormat).value(QStringLiteral("directMode")), QStringLiteral("true"));
}

TEST_F(AppSettingsTest, AnEqualAssignmentWritesAgainAndAnnouncesNothing) {
    auto current = read();
    current->setVolume(0.5);
    current->setEqGains(gains({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    current->setOutputDeviceUID(QStringLiteral("usb-dac"));
    current->setDirectMode(true);
    // The spies are created after the first assignments, so they count the repeated ones alone.
    QSignalSpy volume(current.get(), &AppSettings::volumeChanged);
    QSignalSpy eqGains(current.get(), &AppSettings::eqGainsChanged);
    QSignalSpy device(current.get(), &AppSettings::outputDeviceUIDChanged);
    QSignalSpy direct(current.get(), &AppSettings::directModeChanged);
    // Saving before the clear empties the queue of pending writes. Otherwise a late write from the
    // first round could put the keys back and pass for the second.
    defaults.save();
    settings.clear();

    current->setVolume(0.5);
    current->setEqGains(gains({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    current->setOutputDeviceUID(QStringLiteral("usb-dac"));
    current->setDirectMode(true);
    EXPECT_EQ(volume.count() + eqGains.count() + device.count() + direct.count(), 0);
    defaults.save();
    for (const char* key : {"volume", "eqGains", "outputDeviceUID", "directMode"}) {
        EXPECT_TRUE(settings.contains(QString::fromLatin1(key))) << key;
    }

    // Set before its spy exists, so the one signal counted below belongs to the second assignment.
    current->setCrossfade(std::nan(""));
    QSignalSpy crossfade(current.get(), &AppSettings::crossfadeChanged);
    current->setCrossfade(std::nan(""));
    EXPECT_EQ(crossfade.count(), 1) << "a NaN is never equal";
}

// A case for the choice of server address; an absent optional leaves its key out of the file
// altogether.
struct ServerCase {
    const char* name;
    std::optional<QString> lyrelleServer;
    std::optional<QString> serverURL;
    QString expected; // empty: the built-in address
};

void PrintTo(const ServerCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerURLTest : public AppSettingsTest, public testing::WithParamInterface<ServerCase> {};

// Stores the given keys, then compares the address read with the expected one, taking the built-in
// address where the case leaves it empty.
TEST_P(ServerURLTest, ComesFromTheFirstUsableKey) {
    if (GetParam().lyrelleServer) {
        store("LyrelleServer", *GetParam().lyrelleServer);
    }
    if (GetParam().serverURL) {
        store("serverURL", *GetParam().serverURL);
    }
    const QUrl expected =
        GetParam().expected.isEmpty() ? AppSettings::defaultServerURL() : QUrl(GetParam().expected);
    EXPECT_EQ(read()->serverURL(), expected);
}

// LyrelleServer is tried before serverURL, and the built-in address comes last. An unusable value
// is passed over without ending the search: a host with a space in it, or plain http to a public
// host, gives way to the second key. The ftp case has nothing left to try and ends at the built-in
// address.
INSTANTIATE_TEST_SUITE_P(
    Settings, ServerURLTest,
    testing::Values(ServerCase{"neither", std::nullopt, std::nullopt, {}},
                    ServerCase{"launchKeyFirst", "https://music.example.org/", "https://other.example.org/",
                               "https://music.example.org/"},
                    ServerCase{"unparseableLaunchKey", "https://exa mple.org/", "https://music.example.org/",
                               "https://music.example.org/"},
                    ServerCase{"plainHttpToAPublicHost", "http://music.example.org/",
                               "https://music.example.org/", "https://music.example.org/"},
                    ServerCase{"plainHttpOnTheLocalNetwork", std::nullopt, "http://192.168.1.20:8080/",
                               "http://192.168.1.20:8080/"},
                    ServerCase{"anotherScheme", std::nullopt, "ftp://music.example.org/", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServerURLRule, AllowsPlainHttpOnlyOnThisComputerAndTheLocalNetwork) {
    const std::pair<const char*, bool> hosts[] = {
        {"127.0.0.1", true},
        {"localhost", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.168.0.5", true},
        {"169.254.1.1", true},
        {"11.0.0.1", false},
        {"8.8.8.8", false},
        {"::1", true},
        {"fd12:3456::1", true},
        {"fe80::1", true},
        {"[::1]", true},
        {"::ffff:192.168.1.1", true},
        {"::ffff:8.8.8.8", false},
        {"2001:db8::1", false},
        {"nas.local", true},
        {"NAS.LOCAL.", true},
        {"nas", true},
        {"music.example.org", false},
        {"local.example.org", false},
    };
    for (const auto& [host, local] : hosts) {
        EXPECT_EQ(isLocalNetworkHost(host), local) << host;
    }
}

TEST_F(AppSettingsTest, APublicHostOverPlainHttpIsRefusedAndTheAddressKept) {
    auto current = read();
    QSignalSpy changed(current.get(), &AppSettings::serverURLChanged);

    // The setter answers with a text when it refuses an address and with nothing when it accepts,
    // so a true result below means refusal.
    const auto refusal = current->setServerURL(QUrl(QStringLiteral("http://music.example.org/")));
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->contains(QStringLiteral("https://")));
    EXPECT_EQ(current->serverURL(), AppSettings::defaultServerURL());
    EXPECT_FALSE(stored("serverURL").isValid());
    EXPECT_TRUE(current->setServerURL(QUrl(QStringLiteral("ftp://music.example.org/"))));

    EXPECT_FALSE(current->setServerURL(QUrl(QStringLiteral("https://music.example.org/"))));
    EXPECT_EQ(stored("serverURL"), QStringLiteral("https://music.example.org/"));
    // Three assignments gave one signal: the two refused ones announced nothing.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppSettingsTest, AudioConfigSquaresTheBoundedVolume) {
    auto current = read();
    // The volume is bounded to 0 to 1 before it is squared. For -0.2 the order shows: squaring
    // first would give 0.04 instead of 0.
    const std::pair<double, float> volumes[] = {{1.5, 1.0F}, {-0.2, 0.0F}, {0.5, 0.25F}};
    for (const auto& [volume, engineVolume] : volumes) {
        current->setVolume(volume);
        EXPECT_FLOAT_EQ(current->audioConfig().volume, engineVolume) << volume;
    }
    current->setEqGains(gains({1.5, 0, 0, 0, 0, 0, 0, 0, 0, -2}));
    current->setPreamp(-3);
    current->setCrossfade(4);
    const EngineSettings config = current->audioConfig();
    // These values are exact in both double and float, so plain equality holds after the
    // conversion.
    EXPECT_EQ(config.eqGains, (std::vector<float>{1.5F, 0, 0, 0, 0, 0, 0, 0, 0, -2.0F}));
    EXPECT_EQ(config.preampDB, -3.0F);
    EXPECT_EQ(config.crossfade, 4.0);
}

TEST_F(AppSettingsTest, TheStreamCacheLimitIsBoundedToSixtyFourBits) {
    constexpr std::int64_t gigabyte = std::int64_t(1) << 30;
    // Gigabytes are multiplied by 2^30. NaN and infinity fall back to the default of 2 GB,
    // negative limits keep their sign, and finite values beyond the integer range stop at its
    // ends. The bound has to come before the conversion, because casting an out-of-range double to
    // an integer is undefined. 2^63 is the delicate case: the largest 64-bit integer, 2^63 - 1,
    // rounds to 2^63 as a double, so a test with > alone would let it through.
    const std::pair<double, std::int64_t> limits[] = {
        {2.0, 2 * gigabyte},
        {0.5, gigabyte / 2},
        {-1, -gigabyte},
        {std::nan(""), 2 * gigabyte},
        {std::numeric_limits<double>::infinity(), 2 * gigabyte},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {8589934592.0, std::numeric_limits<std::int64_t>::max()}, // 2^33 GB = 2^63 bytes
        {-1e300, std::numeric_limits<std::int64_t>::min()},
    };
    auto current = read();
    for (const auto& [gigabytes, bytes] : limits) {
        current->setStreamCacheLimitGB(gigabytes);
        EXPECT_EQ(current->streamCacheLimitBytes(), bytes) << gigabytes;
    }
}

} // namespace
} // namespace lyrelle
