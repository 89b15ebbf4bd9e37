#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <vector>

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Views/Settings/AudioSettingsRules.hpp"
#endif

namespace lyrelle {

// The entries of the output picker: the system's output, a divider that cannot be chosen, then the
// devices.
//
// Threading: main thread only.
class OutputChoiceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the audio settings page makes it")

public:
    enum Role { textRole = Qt::UserRole + 1, dividerRole };

    using QAbstractListModel::QAbstractListModel;

    const std::vector<AudioSettingsRules::OutputOption>& options() const { return options_; }
    // Replaces the rows when `options` differ from them.
    void setOptions(std::vector<AudioSettingsRules::OutputOption> options);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<AudioSettingsRules::OutputOption> options_;
};

} // namespace lyrelle
