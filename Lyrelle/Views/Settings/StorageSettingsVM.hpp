#pragma once

#include "Views/Common/ViewModel.hpp"

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/LibraryStats.hpp"
#include "Storage/StorageUsage.hpp"
#include "Views/Common/PageLoader.hpp"
#endif

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

namespace lyrelle {

class AppContext;
class StoreBridge;

// The storage settings page: where the library lives and what the downloads, the unfinished
// downloads and the two caches take, the whole library's size on the server, the library's move to
// another folder and the emptying of the caches.
//
// A load reads the library's figures and measures the storage (three folder walks) off the main
// thread, when the page shows and, while it is shown, after each library change, when a move starts and when
// it ends, when the account changes, and after each cache is emptied or a move ends. The newest load shown
// wins: a load that answers after a newer one is dropped. Without a session a load forgets the figures, and
// the page shows only its sign-in text.
//
// Threading: main thread only. Destroying it cancels its running load.
class StorageSettingsVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The page is on screen: it loads, and follows the library, only then.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // The figures are known: the three sections show.
    Q_PROPERTY(bool hasUsage READ hasUsage NOTIFY loadChanged)
    Q_PROPERTY(QString location READ location NOTIFY loadChanged)
    Q_PROPERTY(bool rootAvailable READ rootAvailable NOTIFY loadChanged)
    // The library's labelled values: [{name, label, value}].
    Q_PROPERTY(QVariantList rows READ rows NOTIFY loadChanged)
    Q_PROPERTY(QString streamCacheText READ streamCacheText NOTIFY loadChanged)
    Q_PROPERTY(bool streamCacheClearable READ streamCacheClearable NOTIFY loadChanged)
    Q_PROPERTY(QString artworkText READ artworkText NOTIFY loadChanged)
    Q_PROPERTY(bool artworkClearable READ artworkClearable NOTIFY clearableChanged)
    Q_PROPERTY(QString clusterText READ clusterText NOTIFY loadChanged)
    // A move runs: its share moved, 0 to 1, and its line.
    Q_PROPERTY(bool moving READ moving NOTIFY moveChanged)
    Q_PROPERTY(double moveProgress READ moveProgress NOTIFY moveChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY moveChanged)
    Q_PROPERTY(bool canChangeFolder READ canChangeFolder NOTIFY moveChanged)

public:
    explicit StorageSettingsVM(QObject* parent = nullptr);
    ~StorageSettingsVM() override;

    // Tests choose when and in which order the loads' reads answer; before setContext.
    void useBridge(std::unique_ptr<StoreBridge> bridge);

    bool shown() const { return shown_; }
    // Showing loads the figures, and a load follows every change from then on until hidden.
    void setShown(bool shown);

    bool hasUsage() const { return usage_.has_value(); }
    // The library folder, a leading home folder written "~".
    QString location() const;
    bool rootAvailable() const { return usage_ && usage_->rootAvailable; }
    QVariantList rows() const;
    QString streamCacheText() const;
    bool streamCacheClearable() const { return usage_ && usage_->streamCacheBytes > 0; }
    QString artworkText() const;
    bool artworkClearable() const;
    QString clusterText() const;
    bool moving() const;
    double moveProgress() const;
    QString progressText() const;
    bool canChangeFolder() const { return !moving() && rootAvailable(); }
    const std::optional<StorageUsage>& usage() const { return usage_; }
    const LibraryStats& stats() const { return stats_; }

    // Loads the figures again.
    Q_INVOKABLE void reload();
    // Opens the library folder in the file manager, while it is there.
    Q_INVOKABLE void openFolder();
    // The confirmation's button: playback stops (also without a session), then the stream cache is
    // emptied and the figures loaded again.
    Q_INVOKABLE void clearStreamCache();
    // Empties the artwork files at once, then loads the figures again.
    Q_INVOKABLE void clearArtwork();
    // The folder the user chose: the library moves there, or into its subfolder "Lyrelle" when it
    // holds anything; the model shows the move and its outcome. Nothing while the button is disabled.
    Q_INVOKABLE void moveTo(const QUrl& chosen);

signals:
    void shownChanged();
    void loadChanged();
    void clearableChanged();
    void moveChanged();

private:
    void attach(AppContext& context) override;
    struct Load {
        LibraryStats stats;
        std::optional<StorageUsage> usage;
    };
    void load(const std::stop_token& stop);
    void apply(std::uint64_t run, Load load);
    void followMove();
    void followShown();

    LibraryStats stats_;
    std::optional<StorageUsage> usage_;
    bool shown_ = false;
    // Every load is numbered; the newest shown.
    std::uint64_t lastRun_ = 0;
    std::uint64_t shownRun_ = 0;
    // Without a session too: the figures then show none (load says so).
    PageLoader loader_{[this](const PageLoader::Run& run) { load(run.stop); },
                       [this](const PageLoader::Run& run) { load(run.stop); }};
};

} // namespace lyrelle
