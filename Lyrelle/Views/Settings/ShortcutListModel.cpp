/*
 * Feeds the shortcuts page from a cached list of rows. Taking the context runs attach, which
 * subscribes to the settings and builds the rows inside a model reset; each later shortcutsChanged
 * builds a second list and signals just the rows that differ. The view's reads are answered from
 * the cache, not from the settings.
 */
#include "Views/Settings/ShortcutListModel.hpp"

#include "Model/AppCommand.hpp"
#include "Model/AppSettings.hpp"
#include "Views/Common/AppContext.hpp"

namespace lyrelle {

void ShortcutListModel::setContext(AppContext* context) {
    context_.take(*this, context, [this](AppContext& taken) { attach(taken); });
}

void ShortcutListModel::attach(AppContext& context) {
    connect(context.settings(), &AppSettings::shortcutsChanged, this, &ShortcutListModel::refresh);
    beginResetModel();
    rows_ = made();
    endResetModel();
}

std::vector<ShortcutListModel::Row> ShortcutListModel::made() const {
    const AppSettings& settings = *context_->settings();
    std::vector<Row> rows;
    rows.reserve(allAppCommands.size());
    for (const AppCommand command : allAppCommands) {
        const QString raw = rawValue(command);
        // The custom flag follows the presence of an entry in the user's map, not a comparison
        // with the default.
        rows.push_back({.command = raw,
                        .title = title(command),
                        .shortcutText = settings.shortcut(command).displayText(),
                        .custom = settings.shortcuts().contains(raw)});
    }
    return rows;
}

// The rows stay in place: only what they show changes.
void ShortcutListModel::refresh() {
    std::vector<Row> fresh = made();
    // Both lists come from made, which walks allAppCommands, so they have the same length and
    // order and one index serves both.
    for (std::size_t row = 0; row < fresh.size(); ++row) {
        if (fresh[row] != rows_[row]) {
            rows_[row] = std::move(fresh[row]);
            // No roles are named, so the view reads them all again for this row.
            emit dataChanged(index(int(row)), index(int(row)));
        }
    }
}

int ShortcutListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a row has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ShortcutListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) {
        return {};
    }
    const Row& row = rows_[std::size_t(index.row())];
    switch (role) {
    case commandRole:
        return row.command;
    case titleRole:
        return row.title;
    case shortcutTextRole:
        return row.shortcutText;
    case customRole:
        return row.custom;
    default:
        return {};
    }
}

QHash<int, QByteArray> ShortcutListModel::roleNames() const {
    return {{commandRole, "command"},
            {titleRole, "title"},
            {shortcutTextRole, "shortcutText"},
            {customRole, "custom"}};
}

} // namespace lyrelle
