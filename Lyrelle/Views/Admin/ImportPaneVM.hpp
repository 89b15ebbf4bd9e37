#pragma once

#include "Views/Common/ContextSlot.hpp"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace lyrelle {

class AppContext;
class ImportBatch;

// The import pane: its job rows, the header and the state of its loop, over a batch of its own that
// starts empty and idle each time a pane is made. The batch's work outlives the pane.
//
// Threading: main thread only.
class ImportPaneVM : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(int count READ count NOTIFY jobsChanged)
    Q_PROPERTY(QString header READ header NOTIFY jobsChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    // The file types the file chooser offers.
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)

public:
    enum Role {
        fileNameRole = Qt::UserRole + 1,
        symbolRole,
        tintRole,
        showsProgressRole,
        progressRole,
        stateLineRole,
        canReplaceRole,
    };

    using QAbstractListModel::QAbstractListModel;
    ~ImportPaneVM() override;

    AppContext* context() const { return context_; }
    // Set once, before the pane shows.
    void setContext(AppContext* context);
    int count() const;
    QString header() const;
    bool running() const;
    static QStringList nameFilters();

    // Files and folders dropped or chosen, in that order; only local ones are taken.
    Q_INVOKABLE void enqueue(const QList<QUrl>& urls);
    Q_INVOKABLE void clearFinished();
    Q_INVOKABLE void replace(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void contextChanged();
    void jobsChanged();
    void runningChanged();

private:
    void attach(AppContext& context);
    ContextSlot context_;
    std::shared_ptr<ImportBatch> batch_;
};

} // namespace lyrelle
