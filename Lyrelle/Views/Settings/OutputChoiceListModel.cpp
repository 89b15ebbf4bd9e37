/*
 * Holds the output picker's rows and serves them to the view by role. setOptions swaps the whole
 * list inside a model reset, and data and flags answer from the same list, so a divider is both
 * marked by its role and left without flags.
 */
#include "Views/Settings/OutputChoiceListModel.hpp"

namespace lyrelle {

void OutputChoiceListModel::setOptions(std::vector<AudioSettingsRules::OutputOption> options) {
    // A reset makes views drop their state and read every row again, so an identical list must not
    // cause one.
    if (options == options_) {
        return;
    }
    beginResetModel();
    options_ = std::move(options);
    endResetModel();
}

int OutputChoiceListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(options_.size());
}

QVariant OutputChoiceListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const AudioSettingsRules::OutputOption& option = options_[std::size_t(index.row())];
    switch (role) {
    case textRole:
    case Qt::DisplayRole:
        return option.text;
    case dividerRole:
        return option.divider;
    default:
        return {};
    }
}

Qt::ItemFlags OutputChoiceListModel::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return Qt::NoItemFlags;
    }
    return options_[std::size_t(index.row())].divider ? Qt::NoItemFlags
                                                      : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QHash<int, QByteArray> OutputChoiceListModel::roleNames() const {
    return {{textRole, "text"}, {dividerRole, "divider"}};
}

} // namespace lyrelle
