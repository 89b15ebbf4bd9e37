#pragma once

#include "Views/Admin/AdminAlbumsListModel.hpp"
#include "Views/Common/ViewModel.hpp"
#ifndef Q_MOC_RUN
#include "Views/Common/PageLoader.hpp"
#endif

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <stop_token>

namespace lyrelle {

class AppContext;

// The administration's albums pane: every album of the local catalogue in the store's artist order,
// the filter typed over them, and the album whose editor is open. It reloads with each change of the
// library, so an edit or a deletion shows once the sync that follows it wrote the store. The pane's
// state starts again with each new pane.
//
// Threading: main thread only.
class AdminAlbumsVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AdminAlbumsListModel* albums READ albums CONSTANT)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    // The album whose editor is open; empty with none.
    Q_PROPERTY(QString editingID READ editingID NOTIFY editingChanged)

public:
    // The longest list one load reads.
    static constexpr std::int64_t albumLimit = 100000;

    explicit AdminAlbumsVM(QObject* parent = nullptr);
    ~AdminAlbumsVM() override;

    AdminAlbumsListModel* albums() { return &albums_; }
    QString filter() const { return albums_.filter(); }
    void setFilter(const QString& filter);
    QString editingID() const;
    const std::optional<Album>& editing() const { return editing_; }

    // Opens the editor on the album shown at `row`.
    Q_INVOKABLE void edit(int row);
    Q_INVOKABLE void endEditing();

signals:
    void filterChanged();
    void editingChanged();

private:
    // The first load starts.
    void attach(AppContext& context) override;
    void load(std::uint64_t run, const std::stop_token& stop);
    void apply(std::uint64_t run, AdminAlbumsListModel::Loaded loaded);

    AdminAlbumsListModel albums_;
    std::optional<Album> editing_;
    PageLoader loader_{[this](const PageLoader::Run& run) { load(run.number, run.stop); },
                       [this](const PageLoader::Run& run) { apply(run.number, {}); }};
};

} // namespace lyrelle
