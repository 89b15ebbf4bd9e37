#pragma once

#include "Views/Admin/AdminAlbumsListModel.hpp"
#ifndef Q_MOC_RUN
#include "Model/AppliedRuns.hpp"
#endif

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <stop_token>

namespace lyrelle {

class AppContext;
class LibraryReloader;
class StoreBridge;

// The administration's albums pane: every album of the local catalogue in the store's artist order,
// the filter typed over them, and the album whose editor is open. It reloads with each change of the
// library, so an edit or a deletion shows once the sync that follows it wrote the store. The pane's
// state starts again with each new pane.
//
// Threading: main thread only.
class AdminAlbumsVM : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(lyrelle::AdminAlbumsListModel* albums READ albums CONSTANT)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    // The album whose editor is open; empty with none.
    Q_PROPERTY(QString editingID READ editingID NOTIFY editingChanged)

public:
    // The longest list one load reads.
    static constexpr std::int64_t albumLimit = 100000;

    explicit AdminAlbumsVM(QObject* parent = nullptr);
    ~AdminAlbumsVM() override;

    AppContext* context() const { return context_; }
    // Set once, when the pane is made: the first load starts.
    void setContext(AppContext* context);
    AdminAlbumsListModel* albums() { return &albums_; }
    QString filter() const { return albums_.filter(); }
    void setFilter(const QString& filter);
    QString editingID() const;
    const std::optional<Album>& editing() const { return editing_; }

    // Opens the editor on the album shown at `row`.
    Q_INVOKABLE void edit(int row);
    Q_INVOKABLE void endEditing();

signals:
    void contextChanged();
    void filterChanged();
    void editingChanged();

private:
    void load(std::uint64_t run, const std::stop_token& stop);
    void apply(std::uint64_t run, AdminAlbumsListModel::Loaded loaded);

    QPointer<AppContext> context_;
    AdminAlbumsListModel albums_;
    std::optional<Album> editing_;
    AppliedRuns applied_;
    std::unique_ptr<StoreBridge> bridge_;
    std::unique_ptr<LibraryReloader> reloader_;
};

} // namespace lyrelle
