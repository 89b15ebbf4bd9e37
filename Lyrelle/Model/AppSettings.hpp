#pragma once

#include "Audio/EngineSettings.hpp"
#include "Model/AppCommand.hpp"
#include "Model/ShortcutSpec.hpp"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace lyrelle {

class UserDefaults;

// The user's settings: read once from the user defaults when created, each written back under its
// key at every assignment. Assigning a value equal to the current one writes it again and announces
// nothing (a NaN is never equal).
//
// Threading: main thread only, but for appliesGain.
class AppSettings final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl serverURL READ serverURL NOTIFY serverURLChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool eqEnabled READ eqEnabled WRITE setEqEnabled NOTIFY eqEnabledChanged)
    Q_PROPERTY(QList<double> eqGains READ eqGains WRITE setEqGains NOTIFY eqGainsChanged)
    Q_PROPERTY(double preamp READ preamp WRITE setPreamp NOTIFY preampChanged)
    Q_PROPERTY(double crossfade READ crossfade WRITE setCrossfade NOTIFY crossfadeChanged)
    Q_PROPERTY(bool directMode READ directMode WRITE setDirectMode NOTIFY directModeChanged)
    Q_PROPERTY(bool normalize READ normalize WRITE setNormalize NOTIFY normalizeChanged)
    Q_PROPERTY(
        bool matchSampleRate READ matchSampleRate WRITE setMatchSampleRate NOTIFY matchSampleRateChanged)
    Q_PROPERTY(
        QString outputDeviceUID READ outputDeviceUID WRITE setOutputDeviceUID NOTIFY outputDeviceUIDChanged)
    Q_PROPERTY(int maxConcurrentDownloads READ maxConcurrentDownloads WRITE setMaxConcurrentDownloads NOTIFY
                   maxConcurrentDownloadsChanged)
    Q_PROPERTY(double streamCacheLimitGB READ streamCacheLimitGB WRITE setStreamCacheLimitGB NOTIFY
                   streamCacheLimitGBChanged)
    Q_PROPERTY(bool downloadedOnly READ downloadedOnly WRITE setDownloadedOnly NOTIFY downloadedOnlyChanged)
    Q_PROPERTY(bool forcedOffline READ forcedOffline WRITE setForcedOffline NOTIFY forcedOfflineChanged)
    Q_PROPERTY(
        bool notifyDownloads READ notifyDownloads WRITE setNotifyDownloads NOTIFY notifyDownloadsChanged)
    Q_PROPERTY(lyrelle::ShortcutMap shortcuts READ shortcuts WRITE setShortcuts NOTIFY shortcutsChanged)

public:
    static constexpr int eqBandCount = 10;

    struct EqPreset {
        QString name;
        std::array<double, eqBandCount> gains;
        double preamp;
    };

    // The address used when the user defaults name no usable one.
    static const QUrl& defaultServerURL();
    // "Plat", "Basses", "Aigus", "Voix", "Loudness", "Casque", in the order the audio page lists them.
    static const std::vector<EqPreset>& eqPresets();

    // Registers the four defaults ("volume", "maxConcurrentDownloads", "streamCacheLimitGB",
    // "notifyDownloads") on `defaults`, which must outlive the settings, and reads every key.
    explicit AppSettings(UserDefaults& defaults, QObject* parent = nullptr);

    const QUrl& serverURL() const { return serverURL_; }
    double volume() const { return volume_; }
    bool eqEnabled() const { return eqEnabled_; }
    const QList<double>& eqGains() const { return eqGains_; }
    double preamp() const { return preamp_; }
    double crossfade() const { return crossfade_; }
    bool directMode() const { return directMode_; }
    bool normalize() const { return normalize_; }
    bool matchSampleRate() const { return matchSampleRate_; }
    const QString& outputDeviceUID() const { return outputDeviceUID_; }
    int maxConcurrentDownloads() const { return maxConcurrentDownloads_; }
    double streamCacheLimitGB() const { return streamCacheLimitGB_; }
    bool downloadedOnly() const { return downloadedOnly_; }
    bool forcedOffline() const { return forcedOffline_; }
    bool notifyDownloads() const { return notifyDownloads_; }
    const ShortcutMap& shortcuts() const { return shortcuts_; }

    // Refuses an address that serverURLRefusal refuses, keeping the current one, and answers why.
    std::optional<QString> setServerURL(const QUrl& url);
    void setVolume(double volume);
    void setEqEnabled(bool enabled);
    void setEqGains(const QList<double>& gains);
    void setPreamp(double preamp);
    void setCrossfade(double seconds);
    void setDirectMode(bool on);
    void setNormalize(bool on);
    void setMatchSampleRate(bool on);
    void setOutputDeviceUID(const QString& uid);
    void setMaxConcurrentDownloads(int count);
    void setStreamCacheLimitGB(double gigabytes);
    void setDownloadedOnly(bool on);
    void setForcedOffline(bool on);
    void setNotifyDownloads(bool on);
    // Assigns and saves the shortcuts.
    void setShortcuts(const ShortcutMap& shortcuts);

    // Whether a track's normalisation gain applies: normalize on and direct mode off. Any thread may
    // ask; the player resolves its tracks off the main thread.
    bool appliesGain() const { return appliesGain_.load(std::memory_order_relaxed); }
    // The engine settings the current values stand for.
    EngineSettings audioConfig() const;
    // The stream cache's limit in bytes: streamCacheLimitGB × 2^30, the registered 2.0 for a value
    // that is not finite, bounded to the 64-bit range.
    std::int64_t streamCacheLimitBytes() const;
    // The user's shortcut of `command`, else its default.
    ShortcutSpec shortcut(AppCommand command) const;
    // Writes the current shortcuts under "shortcuts".
    void saveShortcuts();

signals:
    void serverURLChanged();
    void volumeChanged();
    void eqEnabledChanged();
    void eqGainsChanged();
    void preampChanged();
    void crossfadeChanged();
    void directModeChanged();
    void normalizeChanged();
    void matchSampleRateChanged();
    void outputDeviceUIDChanged();
    void maxConcurrentDownloadsChanged();
    void streamCacheLimitGBChanged();
    void downloadedOnlyChanged();
    void forcedOfflineChanged();
    void notifyDownloadsChanged();
    void shortcutsChanged();

private:
    // Stores `value`, writes it with `write`, and announces it when it differs.
    template <class T, class Write>
    void assign(T& field, T value, void (AppSettings::*changed)(), Write write);
    void writeNumber(const char* key, double value);
    void writeFlag(const char* key, bool value);
    void mirrorGainRule();

    UserDefaults& defaults_;
    QUrl serverURL_;
    double volume_ = 0;
    bool eqEnabled_ = false;
    QList<double> eqGains_;
    double preamp_ = 0;
    double crossfade_ = 0;
    bool directMode_ = false;
    bool normalize_ = false;
    bool matchSampleRate_ = false;
    QString outputDeviceUID_;
    int maxConcurrentDownloads_ = 0;
    double streamCacheLimitGB_ = 0;
    bool downloadedOnly_ = false;
    bool forcedOffline_ = false;
    bool notifyDownloads_ = false;
    ShortcutMap shortcuts_;
    // normalize_ && !directMode_, kept for the player's loading threads.
    std::atomic<bool> appliesGain_ = false;
};

} // namespace lyrelle
