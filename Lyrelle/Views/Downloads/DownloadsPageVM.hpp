#pragma once

#include "Views/Common/ViewModel.hpp"
#include "Views/Downloads/DownloadListModel.hpp"
// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/LibraryStats.hpp"
#include "Storage/StorageUsage.hpp"
#include "Views/Common/PageLoader.hpp"
#include "Views/Downloads/DownloadsPageRules.hpp"
#endif

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

namespace lyrelle {

class AppContext;
class StoreBridge;

// The downloads page: what this computer holds (the summary card), the downloads by section
// (`rows`), and the page-wide commands: pause or resume everything, keep the whole library offline
// or stop, retry every failure, delete every downloaded file, open the library folder.
//
// A load reads every download (at most 100,000), the library's figures, the storage usage and the
// library pin off the main thread, at once when the page shows and again after each store change
// and whenever a download starts or stops running; progress alone redraws only the rows it
// concerns. The newest load shown wins: a load that answers after a newer one is dropped. Without a
// session nothing loads and the page keeps its initial state.
//
// Threading: main thread only. Destroying it cancels its running load.
class DownloadsPageVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lyrelle::DownloadListModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY loadChanged)
    // The summary card: [{value, caption}].
    Q_PROPERTY(QVariantList figures READ figures NOTIFY figuresChanged)
    // The status line.
    Q_PROPERTY(bool keepingLibrary READ keepingLibrary NOTIFY keepingLibraryChanged)
    Q_PROPERTY(bool canKeepLibrary READ canKeepLibrary NOTIFY statusChanged)
    Q_PROPERTY(bool folderShown READ folderShown NOTIFY loadChanged)
    Q_PROPERTY(bool folderAvailable READ folderAvailable NOTIFY loadChanged)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY statusChanged)
    Q_PROPERTY(QString noticeSymbol READ noticeSymbol NOTIFY statusChanged)
    Q_PROPERTY(int noticeTint READ noticeTint NOTIFY statusChanged)
    // The toolbar's pause-all or resume button.
    Q_PROPERTY(bool toolbarShown READ toolbarShown NOTIFY statusChanged)
    Q_PROPERTY(QString toolbarText READ toolbarText NOTIFY statusChanged)
    Q_PROPERTY(QString toolbarSymbol READ toolbarSymbol NOTIFY statusChanged)
    // The whole-library confirmation, for the last estimate.
    Q_PROPERTY(QString keepLibraryMessage READ keepLibraryMessage NOTIFY estimateChanged)
    Q_PROPERTY(QString keepLibraryButton READ keepLibraryButton NOTIFY estimateChanged)
    Q_PROPERTY(bool keepLibraryRoom READ keepLibraryRoom NOTIFY estimateChanged)
    // The delete-all confirmation's button.
    Q_PROPERTY(QString deleteAllButton READ deleteAllButton NOTIFY loadChanged)

public:
    // The most downloads one load reads.
    static constexpr std::int64_t downloadLimit = 100000;

    explicit DownloadsPageVM(QObject* parent = nullptr);
    ~DownloadsPageVM() override;

    // Tests choose when and in which order the loads' reads answer; before setContext.
    void useBridge(std::unique_ptr<StoreBridge> bridge);

    DownloadListModel* rows() { return &rows_; }
    bool loaded() const { return loaded_; }
    bool showsEmptyState() const { return loaded_ && rows_.items().empty(); }
    QVariantList figures() const;
    bool keepingLibrary() const { return keepingLibrary_; }
    bool canKeepLibrary() const;
    bool folderShown() const { return usage_.has_value(); }
    bool folderAvailable() const { return usage_ && usage_->rootAvailable; }
    QString noticeText() const { return notice().text; }
    QString noticeSymbol() const { return notice().symbol; }
    int noticeTint() const { return int(notice().tint); }
    bool toolbarShown() const { return toolbar().shown; }
    QString toolbarText() const { return toolbar().text; }
    QString toolbarSymbol() const { return toolbar().symbol; }
    QString keepLibraryMessage() const { return keepDialog_.message; }
    QString keepLibraryButton() const { return keepDialog_.button; }
    bool keepLibraryRoom() const { return keepDialog_.enoughRoom; }
    QString deleteAllButton() const;
    const LibraryStats& stats() const { return stats_; }
    const std::optional<StorageUsage>& usage() const { return usage_; }

    // The toolbar's button: pauses every download, or resumes them.
    Q_INVOKABLE void togglePause();
    // Estimates what keeping the whole library needs, then asks through `keepLibraryEstimated`.
    Q_INVOKABLE void startKeepLibrary();
    // The confirmation's button: the whole library is kept offline.
    Q_INVOKABLE void confirmKeepLibrary();
    // "Arrêter": the library is no longer kept; no download and no file goes.
    Q_INVOKABLE void stopKeeping();
    Q_INVOKABLE void retryFailed();
    // Deletes every finished download, also those beyond the rows shown, after ending the library's
    // pin; downloads in other states stay.
    Q_INVOKABLE void deleteAll();
    // Opens the library folder in the file manager.
    Q_INVOKABLE void openFolder();
    // A row's state button (pause, resume, retry or show the file) and its removal button.
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void remove(int row);

signals:
    void loadedChanged();
    void loadChanged();
    void figuresChanged();
    void keepingLibraryChanged();
    void statusChanged();
    void estimateChanged();
    // An estimate came back: the page asks whether to keep the whole library.
    void keepLibraryEstimated();

private:
    // The first load starts.
    void attach(AppContext& context) override;
    struct Load;
    void load(std::uint64_t run, const std::stop_token& stop);
    void apply(std::uint64_t run, Load load);
    void followLiveProgress();
    DownloadsPageRules::Notice notice() const;
    DownloadsPageRules::ToolbarButton toolbar() const;

    DownloadListModel rows_;
    LibraryStats stats_;
    std::optional<StorageUsage> usage_;
    bool keepingLibrary_ = false;
    bool loaded_ = false;
    DownloadsPageRules::KeepLibraryDialog keepDialog_;
    // The newest load shown.
    std::uint64_t shownRun_ = 0;
    PageLoader loader_{[this](const PageLoader::Run& run) { load(run.number, run.stop); }};
};

} // namespace lyrelle
