/*
 * Declares the AppActions implementation that works on an AppModel, so that code holding an
 * AppActions can drive the model without including its header.
 */
#pragma once

#include "Views/AppActions.hpp"

namespace lyrelle {

// The forward declaration is enough, since only a reference is declared here; the source file
// includes the full type.
class AppModel;

// The views' operations carried out by the application model. Main thread only.
class AppModelActions final : public AppActions {
    Q_OBJECT

public:
    explicit AppModelActions(AppModel& model, QObject* parent = nullptr);

    void openFiles(const QList<QUrl>& urls) override;
    void createPlaylist(const QString& name, const QStringList& trackIDs,
                        std::function<void(const std::optional<QString>&)> done) override;
    void playPlaylist(const QString& playlistID) override;
    void pinPlaylist(const QString& playlistID) override;
    void unpinPlaylist(const QString& playlistID) override;
    void renamePlaylist(const QString& playlistID, const QString& name) override;
    void deletePlaylist(const QString& playlistID) override;
    void addTracksToPlaylist(const QString& playlistID, const QStringList& trackIDs) override;
    void performSync() override;
    void signInWithPasskey() override;
    void storeForcedOffline(bool on) override;
    void setConnectivityForcedOffline(bool on) override;
    void refreshAccount() override;
    void goBack() override;

private:
    // Not owned: the model must outlive this object, and a reference cannot be pointed at another
    // model later.
    AppModel& model_;
};

} // namespace lyrelle
