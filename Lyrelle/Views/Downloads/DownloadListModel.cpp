/*
 * Turns the store's downloads into one flat list: for each section that has any, a header row and
 * then its items. setItems groups the downloads and, unless the list was or becomes empty, has
 * replaceChangedRows edit the old rows into the new ones by removals and insertions. setLive lays
 * progress over the same rows without moving them. Both look tracks up in rowOf_, and both must
 * drop the row view cached by rowView before views are told to read again.
 */
#include "Views/Downloads/DownloadListModel.hpp"

#include "Views/Downloads/DownloadsPageRules.hpp"

#include <algorithm>

namespace lyrelle {

namespace {

using Section = DownloadListModel::Section;

// Queued and paused downloads share the waiting section. Done leaves the switch for the return
// below it.
Section sectionOf(DownloadState state) {
    switch (state) {
    case DownloadState::downloading:
        return Section::running;
    case DownloadState::queued:
    case DownloadState::paused:
        return Section::waiting;
    case DownloadState::failed:
        return Section::failed;
    case DownloadState::done:
        break;
    }
    return Section::done;
}

// Only the done title uses the count.
QString headerTitle(Section section, std::size_t count) {
    switch (section) {
    case Section::running:
        return QStringLiteral("En cours");
    case Section::waiting:
        return QStringLiteral("En attente");
    case Section::failed:
        return QStringLiteral("Échecs");
    case Section::done:
        break;
    }
    return DownloadsPageRules::doneTitle(count);
}

// The name of the action a section's header offers; running and waiting sections offer none.
QString trailing(Section section) {
    switch (section) {
    case Section::failed:
        return QStringLiteral("retryAll");
    case Section::done:
        return QStringLiteral("deleteAll");
    default:
        return {};
    }
}

// What a progress report changes on a row.
const QList<int> liveRoles{DownloadListModel::detailRole, DownloadListModel::progressRole,
                           DownloadListModel::errorRole,  DownloadListModel::sizesRole,
                           DownloadListModel::statusRole, DownloadListModel::liveRole};

} // namespace

DownloadListModel::DownloadListModel(QObject* parent) : QAbstractListModel(parent) {}

void DownloadListModel::setDateFormat(const QLocale& locale, const QTimeZone& zone) {
    locale_ = locale;
    zone_ = zone;
    // The cached row view holds a status made with the old locale and zone.
    viewedRow_ = -1;
    if (!rows_.empty()) {
        emit dataChanged(index(0), index(int(rows_.size()) - 1), {statusRole});
    }
}

// Compares identity, not content: two headers of one section match, and so do two items of one
// track in one section. A download whose state moves it to another section therefore leaves one
// place and enters another. Changed content needs no test here, since setItems announces every row
// at the end.
bool DownloadListModel::Entry::sameRow(const Entry& other) const {
    return section == other.section && (item == nullptr) == (other.item == nullptr) &&
           (item == nullptr || item->trackID == other.item->trackID);
}

void DownloadListModel::setItems(std::vector<DownloadItem> items) {
    // Sections index these arrays and are made back from the index, so their values must run from
    // 0 to 3; that order is also the order on the page.
    std::array<std::size_t, 4> counts{};
    bool queued = false;
    for (const DownloadItem& item : items) {
        ++counts[std::size_t(sectionOf(item.state))];
        queued = queued || item.state == DownloadState::queued;
    }
    // The rows of each section in turn, each keeping the store's order.
    std::array<std::vector<const DownloadItem*>, 4> shown;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        // Done rows stop at the limit while the count does not, so the header still tells the full
        // number.
        shown[at].reserve(Section(at) == Section::done ? std::min(counts[at], DownloadsPageRules::shownDoneLimit)
                                                       : counts[at]);
    }
    for (const DownloadItem& item : items) {
        auto& rows = shown[std::size_t(sectionOf(item.state))];
        if (sectionOf(item.state) != Section::done || rows.size() < DownloadsPageRules::shownDoneLimit) {
            rows.push_back(&item);
        }
    }
    std::vector<Entry> made;
    made.reserve(items.size() + shown.size());
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (counts[at] > 0) {
            made.push_back({Section(at), nullptr});
            for (const DownloadItem* item : shown[at]) {
                made.push_back({Section(at), item});
            }
        }
    }

    // From nothing or to nothing, nothing is kept.
    const bool reset = rows_.empty() || made.empty();
    // On a reset the rows are swapped between the begin and end calls; otherwise
    // replaceChangedRows makes its own announcements, row by row.
    if (reset) {
        beginResetModel();
    } else {
        replaceChangedRows(made);
    }
    // The rows now stand for the same downloads as `made`, the kept ones still pointing into the old
    // items: they point into the new ones from here on, and the old ones can go.
    const std::vector<DownloadItem> replaced = std::exchange(items_, std::move(items));
    rows_ = std::move(made);
    counts_ = counts;
    queued_ = queued;
    viewedRow_ = -1;
    // Rebuilt only now, because replaceChangedRows needs the rows as they were before this load.
    rowOf_.clear();
    rowOf_.reserve(rows_.size());
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].item) {
            rowOf_.emplace(rows_[row].item->trackID, int(row));
        }
    }
    if (reset) {
        endResetModel();
    } else {
        // Headers count anew, and the items kept may have changed.
        emit dataChanged(index(0), index(int(rows_.size()) - 1));
    }
}

// Edits rows_ section by section until it matches the new list row for row. Both lists hold their
// sections in the same order, so one pass is enough. For old rows A, B, C and new rows B, D, C, it
// removes A, keeps B, inserts D and keeps C.
void DownloadListModel::replaceChangedRows(const std::vector<Entry>& made) {
    std::size_t oldAt = 0;
    std::size_t newAt = 0;
    // Rows inserted less rows removed so far: how far the rows still to walk have moved.
    std::ptrdiff_t insertedSoFar = 0;
    for (std::size_t at = 0; at < counts_.size(); ++at) {
        const auto section = Section(at);
        const auto sectionEnd = [section](const std::vector<Entry>& rows, std::size_t from) {
            while (from < rows.size() && rows[from].section == section) {
                ++from;
            }
            return from;
        };
        // Equal to the start when the section is absent: absent before, its header and items are
        // all inserted; absent now, they are all removed.
        std::size_t end = sectionEnd(rows_, oldAt);
        const std::size_t newEnd = sectionEnd(made, newAt);
        // Where the rows still to walk stood before this load: `rowOf_` still indexes those rows.
        auto oldRow = std::size_t(std::ptrdiff_t(oldAt) - insertedSoFar);
        // After a net removal of two rows in earlier sections insertedSoFar is -2, so a row now at
        // 3 stood at 5.
        const auto oldRowEnd = std::size_t(std::ptrdiff_t(end) - insertedSoFar);
        // Whether the track is among this section's old rows that the walk has not passed yet.
        // oldRow is captured by reference and moves on with the walk, so a row already removed no
        // longer counts as kept and can be inserted again. From A, B, C to C, A, B, the walk
        // removes A and B, keeps C, then inserts A and B.
        const auto isKept = [&](const Entry& entry) {
            if (!entry.item) {
                return true;
            }
            const auto found = rowOf_.find(entry.item->trackID);
            return found != rowOf_.end() && std::size_t(found->second) >= oldRow &&
                   std::size_t(found->second) < oldRowEnd;
        };
        // One walk through both: an old row that is not next goes, unless the next new row is not
        // among the old ones: that one comes in first. A row that moved within the section goes
        // and comes back.
        std::size_t pos = oldAt;
        std::size_t next = newAt;
        while (pos < end || next < newEnd) {
            if (pos < end && next < newEnd && rows_[pos].sameRow(made[next])) {
                ++pos;
                ++next;
                ++oldRow;
            } else if (pos < end && (next == newEnd || isKept(made[next]))) {
                std::size_t count = 0;
                // Neighbouring rows go in one announcement, up to the row that comes next in the
                // new list, or to the section's end when no new row is left.
                while (pos + count < end && !(next < newEnd && rows_[pos + count].sameRow(made[next]))) {
                    ++count;
                }
                const auto first = rows_.begin() + std::ptrdiff_t(pos);
                beginRemoveRows({}, int(pos), int(pos + count) - 1);
                rows_.erase(first, first + std::ptrdiff_t(count));
                // Cleared before the end call, whose signal may make a view read data() at once;
                // the cached row number could now mean another download.
                viewedRow_ = -1;
                endRemoveRows();
                end -= count;
                oldRow += count;
                insertedSoFar -= std::ptrdiff_t(count);
            } else {
                std::size_t count = 0;
                // Stops at a new row that still has its old one ahead, which the walk will reach;
                // with no old row left, everything remaining is inserted.
                while (next + count < newEnd && (pos == end || !isKept(made[next + count]))) {
                    ++count;
                }
                const auto source = made.begin() + std::ptrdiff_t(next);
                beginInsertRows({}, int(pos), int(pos + count) - 1);
                rows_.insert(rows_.begin() + std::ptrdiff_t(pos), source, source + std::ptrdiff_t(count));
                viewedRow_ = -1;
                endInsertRows();
                pos += count;
                end += count;
                next += count;
                insertedSoFar += std::ptrdiff_t(count);
            }
        }
        oldAt = end;
        newAt = newEnd;
    }
}

// Replaces the progress reports and announces just the rows they affect. From {a: 1, b: 2} to {b:
// 3, c: 1} all three count as changed: a went, b differs and c came.
void DownloadListModel::setLive(const std::map<std::string, LiveProgress>& live) {
    // Both maps are ordered: one merged walk finds the entries that came, went or changed.
    std::vector<std::string_view> changed;
    auto before = live_.begin();
    auto after = live.begin();
    while (before != live_.end() || after != live.end()) {
        if (after == live.end() || (before != live_.end() && before->first < after->first)) {
            changed.push_back(before++->first);
        } else if (before == live_.end() || after->first < before->first) {
            changed.push_back(after++->first);
        } else {
            if (!(before->second == after->second)) {
                changed.push_back(after->first);
            }
            ++before;
            ++after;
        }
    }
    // Rows are looked up before live_ is replaced, because ids of entries that went are views into
    // its keys. An id without a row, such as a done download beyond the limit, is skipped.
    std::vector<int> rows;
    for (const std::string_view id : changed) {
        if (const auto found = rowOf_.find(id); found != rowOf_.end()) {
            rows.push_back(found->second);
        }
    }
    live_ = live;
    viewedRow_ = -1;
    for (const int row : rows) {
        emit dataChanged(index(row), index(row), liveRoles);
    }
}

// Null for a header as well as for a row out of range.
const DownloadItem* DownloadListModel::item(int row) const {
    return row >= 0 && std::size_t(row) < rows_.size() ? rows_[std::size_t(row)].item : nullptr;
}

std::vector<std::string> DownloadListModel::doneIDs() const {
    std::vector<std::string> ids;
    ids.reserve(count(Section::done));
    // Walks the items rather than the rows, which leave out done downloads beyond the limit.
    for (const DownloadItem& item : items_) {
        if (item.state == DownloadState::done) {
            ids.push_back(item.trackID);
        }
    }
    return ids;
}

// Builds a row's texts once for the several roles a delegate reads in turn. The cache knows only
// the row number, so whatever changes rows, progress or date format must set viewedRow_ to -1. The
// reference holds until another row is viewed.
const DownloadRowRules::Row& DownloadListModel::rowView(int row, const DownloadItem& item) const {
    if (viewedRow_ != row) {
        const auto live = live_.find(item.trackID);
        viewed_ = DownloadRowRules::row(
            item, live == live_.end() ? std::nullopt : std::optional(live->second), locale_, zone_);
        viewedRow_ = row;
    }
    return viewed_;
}

int DownloadListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant DownloadListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || std::size_t(index.row()) >= rows_.size()) {
        return {};
    }
    const Entry& entry = rows_[std::size_t(index.row())];
    const Section section = entry.section;
    // Headers answer three roles and give an invalid value for the rest.
    if (!entry.item) {
        switch (role) {
        case kindRole:
            return QStringLiteral("header");
        case headerTitleRole:
            return headerTitle(section, count(section));
        case trailingRole:
            return trailing(section);
        default:
            return {};
        }
    }
    const DownloadItem& item = *entry.item;
    // These roles come straight from the item, so reading them does not build the row view.
    switch (role) {
    case kindRole:
        return QStringLiteral("item");
    case trackIdRole:
        return QString::fromStdString(item.trackID);
    case artworkIdRole:
        return QString::fromStdString(item.artworkID.value_or(std::string()));
    case headerTitleRole:
    case trailingRole:
        return QString();
    default:
        break;
    }
    const DownloadRowRules::Row& view = rowView(index.row(), item);
    switch (role) {
    case titleRole:
        return view.title;
    case subtitleRole:
        return view.subtitle;
    case detailRole:
        return int(view.detail);
    case progressRole:
        return view.progress;
    case errorRole:
        return view.error;
    case sizesRole:
        return view.sizes;
    case statusRole:
        return view.status;
    case liveRole:
        return view.live;
    case stateSymbolRole:
        return view.stateSymbol;
    case stateTextRole:
        return view.stateText;
    case removalSymbolRole:
        return view.removalSymbol;
    case removalTextRole:
        return view.removalText;
    default:
        return {};
    }
}

// The names delegates bind to; a role added here needs its case in data() too, and one that
// progress changes belongs in liveRoles.
QHash<int, QByteArray> DownloadListModel::roleNames() const {
    return {
        {kindRole, "kind"},
        {headerTitleRole, "headerTitle"},
        {trailingRole, "trailing"},
        {trackIdRole, "trackId"},
        {titleRole, "title"},
        {subtitleRole, "subtitle"},
        {artworkIdRole, "artworkId"},
        {detailRole, "detail"},
        {progressRole, "progress"},
        {errorRole, "error"},
        {sizesRole, "sizes"},
        {statusRole, "status"},
        {liveRole, "live"},
        {stateSymbolRole, "stateSymbol"},
        {stateTextRole, "stateText"},
        {removalSymbolRole, "removalSymbol"},
        {removalTextRole, "removalText"},
    };
}

} // namespace lyrelle
