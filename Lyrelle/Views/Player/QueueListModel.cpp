/*
 * Keeps a list of rows in step with the play queue and passes row actions back to it. A change of
 * the queue reaches follow(), and apply() compares item ids with the rows: it removes, reorders,
 * then inserts, or resets the model when too many rows would move. Changes of content, markers and
 * counts are signalled once the rows stand in their new order. Playback state, connectivity,
 * session, library and downloads affect just the markers. Row actions leave the rows alone: they
 * call the playback controller, and the rows change when the queue reports its edit.
 */
#include "Views/Player/QueueListModel.hpp"

#include "Audio/PlaybackController.hpp"
#include "Library/Format.hpp"
#include "Model/AppModel.hpp"
#include "Model/PlaybackModel.hpp"
#include "Session/LibrarySession.hpp"
#include "Views/Common/AppContext.hpp"

#include <algorithm>
#include <chrono>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lyrelle {

namespace {

// Compares ids alone, so a changed track under the same id still counts as the same order. Lists
// of different lengths are unequal. The lambda names its return type to hand out a reference;
// without it each id would be copied.
bool sameOrder(const std::vector<std::unique_ptr<QueueItem>>& rows, const std::vector<QueueItem>& items) {
    return std::ranges::equal(
        rows, items, {}, [](const auto& row) -> const std::string& { return row->id; }, &QueueItem::id);
}

} // namespace

void QueueListModel::setContext(AppContext* context) {
    context_.take(*this, context, [this](AppContext& taken) { attach(taken); });
}

void QueueListModel::attach(AppContext& context) {
    AppModel* app = context.app();
    PlaybackModel* player = app->playbackModel();
    connect(player, &PlaybackModel::queueChanged, this, &QueueListModel::follow);
    connect(player, &PlaybackModel::isPlayingChanged, this,
            [this, player] { setPlaying(player->isPlaying()); });
    connect(app, &AppModel::isOnlineChanged, this, [this, app] { setOnline(app->isOnline()); });
    connect(app, &AppModel::libraryRevisionChanged, this, &QueueListModel::invalidateAvailability);
    connect(app, &AppModel::activeDownloadsChanged, this, &QueueListModel::invalidateAvailability);
    connect(app, &AppModel::phaseChanged, this, &QueueListModel::followSession);
    online_ = app->isOnline();
    playing_ = player->isPlaying();
    // The availability check goes in before the rows, so that a view drawing the first rows
    // offline already gets its answer from the current session.
    followSession();
    follow();
}

void QueueListModel::follow() {
    const AudioQueue& queue = context_->app()->playback().queue();
    // apply() takes the items by value: it owns that list and may move tracks out of it without
    // touching the queue.
    apply(queue.items(), queue.index());
}

void QueueListModel::followSession() {
    // The check holds the session weakly, so keeping it here does not keep a closed session alive.
    // With no session, or one already gone, a track counts as not available offline.
    setAvailabilityCheck([weak = std::weak_ptr(context_->app()->session())](const Track& track) {
        const auto open = weak.lock();
        return open && open->isAvailableOffline(track);
    });
}

int QueueListModel::currentRow() const {
    // An index outside the rows reads as no current row, so callers may use a result of 0 or more
    // to index items_ directly.
    return index_ >= 0 && index_ < count() ? static_cast<int>(index_) : -1;
}

QString QueueListModel::currentItemID() const {
    const int row = currentRow();
    return row < 0 ? QString() : QString::fromStdString(items_[static_cast<std::size_t>(row)]->id);
}

int QueueListModel::upcomingCount() const {
    // With 5 rows and index 1, 3 are upcoming; with index -1 all 5 are; an index past the end
    // would give a negative number, hence the floor at 0.
    return static_cast<int>(std::max<std::int64_t>(count() - index_ - 1, 0));
}

int QueueListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant QueueListModel::data(const QModelIndex& index, int role) const {
    // Rejects an index of another model, a row out of range or a nested index, which makes the
    // unchecked access to items_ below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int row = index.row();
    const QueueItem& item = *items_[static_cast<std::size_t>(row)];
    const Track& track = item.track;
    switch (role) {
    case itemIdRole:
        return QString::fromStdString(item.id);
    case titleRole:
        return QString::fromStdString(track.title);
    case artistNameRole:
        return QString::fromStdString(track.artistName);
    case artworkIDRole:
        return track.artworkID ? QString::fromStdString(*track.artworkID) : QString();
    case externalKeyRole:
        return track.externalFileURL ? QString::fromStdString(track.id) : QString();
    case durationTextRole:
        return QString::fromStdString(Format::duration(std::chrono::milliseconds(track.durationMs)));
    case isCurrentRole:
        return row == index_;
    case isPastRole:
        return row < index_;
    case markerRole:
        return marker(row);
    default:
        return {};
    }
}

// QML delegates find the roles by these names: a role added to the enum needs its entry here too.
QHash<int, QByteArray> QueueListModel::roleNames() const {
    return {{itemIdRole, "itemId"},
            {titleRole, "title"},
            {artistNameRole, "artistName"},
            {artworkIDRole, "artworkID"},
            {externalKeyRole, "externalKey"},
            {durationTextRole, "durationText"},
            {isCurrentRole, "isCurrent"},
            {isPastRole, "isPast"},
            {markerRole, "marker"}};
}

QString QueueListModel::marker(int row) const {
    // The current row is settled first, so it shows the speaker even when its track is not
    // available offline.
    if (row == index_) {
        return playing_ ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.fill");
    }
    // Asked only offline, and only for the rows drawn.
    if (!online_ && !availability_.isAvailable(items_[static_cast<std::size_t>(row)]->track)) {
        return QStringLiteral("icloud.slash");
    }
    return {};
}

void QueueListModel::apply(std::vector<QueueItem> items, std::int64_t index) {
    // Taken before any edit: the rows are changed in place, and the signals at the end depend on
    // what differs from these values.
    const QString current = currentItemID();
    const int rows = count();
    const int upcoming = upcomingCount();
    const std::int64_t oldIndex = index_;
    // The same items in the same order, their contents aside, is the common case (a track's change).
    const bool reshaping = !sameOrder(items_, items);
    const Plan plan = reshaping ? this->plan(items) : Plan{};
    if (plan.moves > maxMoves) {
        // A new order of many rows (shuffle): one reset costs less than row moves by the thousand.
        beginResetModel();
        items_.clear();
        items_.reserve(items.size());
        for (QueueItem& item : items) {
            items_.push_back(std::make_unique<QueueItem>(std::move(item)));
        }
        // Set inside the reset, so that views reading the model again at its end find rows and
        // index in agreement.
        index_ = index;
        endResetModel();
        emit countChanged();
        emit currentChanged();
        return;
    }
    if (reshaping) {
        // The order matters: reorder() expects rows for the present items alone, and insertNew()
        // expects those rows already in their final order.
        removeMissing(plan.keptRows);
        reorder(items, plan.present);
        insertNew(items, plan.present);
    }
    // index_ still holds the old position here. With A B C and B current at 1, moving A to the end
    // puts C at row 1: the ids differ, so the markers are redrawn whatever the new index is.
    const bool reshaped = count() != rows || currentItemID() != current;
    // The rows now stand in the queue's order: only their contents may differ.
    for (std::size_t row = 0; row < items.size(); ++row) {
        // insertNew() copied its items rather than moving them, so a row just inserted compares
        // equal here and is not signalled a second time.
        if (!(items_[row]->track == items[row].track)) {
            items_[row]->track = std::move(items[row].track);
            const QModelIndex changed = this->index(static_cast<int>(row));
            emit dataChanged(changed, changed);
        }
    }
    index_ = index;
    if (index_ != oldIndex || reshaped) {
        markersChanged();
    }
    // countChanged also announces upcomingCount, which drops when playback goes to the next item
    // although the number of rows stays the same.
    if (count() != rows || upcomingCount() != upcoming) {
        emit countChanged();
    }
    // Either can change alone: another item at the same row, or the same item at another row after
    // an edit above it.
    if (currentItemID() != current || index_ != oldIndex) {
        emit currentChanged();
    }
}

// Computes the edit without touching the rows. After the common head and tail are set aside, the
// rows between are looked up by id, and the least number of single-row moves is the number of rows
// kept there minus their longest run already in order.
QueueListModel::Plan QueueListModel::plan(const std::vector<QueueItem>& items) const {
    const auto sameID = [&](std::size_t row, std::size_t at) { return items_[row]->id == items[at].id; };
    // An edit touches a span of the queue: what stands before and after it stays where it is.
    const std::size_t shorter = std::min(items_.size(), items.size());
    std::size_t head = 0;
    while (head < shorter && sameID(head, head)) {
        ++head;
    }
    std::size_t tail = 0;
    // Bounded by what the head left of the shorter list, so no row is counted in both and the
    // subtractions below cannot wrap around.
    while (tail < shorter - head && sameID(items_.size() - 1 - tail, items.size() - 1 - tail)) {
        ++tail;
    }
    Plan made;
    made.keptRows.assign(items_.size(), true);
    made.present.assign(items.size(), true);
    // Views of the rows' ids (nothing moves the rows while they are used), in one arena rather
    // than an allocation per row.
    std::pmr::monotonic_buffer_resource arena;
    std::pmr::unordered_map<std::string_view, std::size_t> rows(&arena);
    rows.reserve(items_.size() - head - tail);
    for (std::size_t row = head; row < items_.size() - tail; ++row) {
        rows.emplace(items_[row]->id, row);
        // A row between head and tail counts as removed until the loop over the new items finds
        // its id.
        made.keptRows[row] = false;
    }
    // The kept rows that need no move are the longest run of them already in the new order.
    std::vector<std::size_t> tails;
    std::size_t kept = 0;
    for (std::size_t at = head; at < items.size() - tail; ++at) {
        const auto found = rows.find(items[at].id);
        if (found == rows.end()) {
            made.present[at] = false;
            continue;
        }
        ++kept;
        made.keptRows[found->second] = true;
        // tails[k] is the smallest row that can end an increasing run of k + 1 rows, so its size
        // is the longest run's length. For rows A B C D becoming D A B C, the rows found are 3, 0,
        // 1, 2: tails goes 3, then 0, then 0 1, then 0 1 2. With 4 kept, that leaves 1 move.
        const auto place = std::lower_bound(tails.begin(), tails.end(), found->second);
        if (place == tails.end()) {
            tails.push_back(found->second);
        } else {
            *place = found->second;
        }
    }
    made.moves = kept - tails.size();
    return made;
}

void QueueListModel::removeMissing(const std::vector<bool>& keptRows) {
    // From the end, one call per run of removed rows: the rows before a run keep their numbers.
    int last = count() - 1;
    while (last >= 0) {
        if (keptRows[static_cast<std::size_t>(last)]) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !keptRows[static_cast<std::size_t>(first - 1)]) {
            --first;
        }
        // Qt's range includes its last row while erase() stops before its end, hence the + 1
        // below. With rows 1, 2 and 4 of five to remove, the calls are 4 to 4, then 1 to 2.
        beginRemoveRows({}, first, last);
        items_.erase(items_.begin() + first, items_.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }
}

// Walks down the rows and makes each match its target before going on. It needs removeMissing() to
// have run: target then has one id per row, and each search below finds its id.
void QueueListModel::reorder(const std::vector<QueueItem>& items, const std::vector<bool>& present) {
    std::vector<const std::string*> target;
    target.reserve(items_.size());
    for (std::size_t at = 0; at < items.size(); ++at) {
        if (present[at]) {
            target.push_back(&items[at].id);
        }
    }
    const auto at = [this](std::size_t row) { return items_.begin() + static_cast<std::ptrdiff_t>(row); };
    std::size_t row = 0;
    while (row < items_.size()) {
        if (items_[row]->id == *target[row]) {
            ++row;
            continue;
        }
        // Without this case, A B C D becoming B C D A would take three moves up instead of one
        // move down.
        if (row + 1 < items_.size() && items_[row + 1]->id == *target[row]) {
            // This row went down: it goes where the queue has it now.
            const auto goes = std::find_if(target.begin() + static_cast<std::ptrdiff_t>(row), target.end(),
                                           [&](const std::string* id) { return *id == items_[row]->id; });
            const auto to = static_cast<std::size_t>(goes - target.begin());
            // Qt counts the destination before the move, hence to + 1. For A B C D becoming B C A
            // D, row 0 goes before row 3, and the rotation gives the same order. The row number
            // stays, as another item now stands there and is checked next.
            beginMoveRows({}, static_cast<int>(row), static_cast<int>(row), {}, static_cast<int>(to + 1));
            std::rotate(at(row), at(row + 1), at(to + 1));
            endMoveRows();
        } else {
            // The row the queue has here came up from below.
            const auto comes = std::find_if(at(row + 1), items_.end(),
                                            [&](const auto& item) { return item->id == *target[row]; });
            const auto from = static_cast<std::size_t>(comes - items_.begin());
            beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(row));
            std::rotate(at(row), at(from), at(from + 1));
            endMoveRows();
            ++row;
        }
    }
}

// Goes from the front, so all rows before the current one are already final and a position in the
// new items is also the row number to insert at. Neighbouring new items go in with one call.
void QueueListModel::insertNew(const std::vector<QueueItem>& items, const std::vector<bool>& present) {
    std::size_t row = 0;
    while (row < items.size()) {
        if (present[row]) {
            ++row;
            continue;
        }
        std::size_t end = row + 1;
        while (end < items.size() && !present[end]) {
            ++end;
        }
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(end - 1));
        std::vector<std::unique_ptr<QueueItem>> inserted;
        inserted.reserve(end - row);
        for (std::size_t at = row; at < end; ++at) {
            inserted.push_back(std::make_unique<QueueItem>(items[at]));
        }
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(row),
                      std::make_move_iterator(inserted.begin()), std::make_move_iterator(inserted.end()));
        endInsertRows();
        row = end;
    }
}

void QueueListModel::markersChanged() {
    if (!items_.empty()) {
        // The three roles derived from index_ are signalled for all rows at once; an empty list
        // has no valid first and last index to give.
        emit dataChanged(index(0), index(count() - 1), {isCurrentRole, isPastRole, markerRole});
    }
}

void QueueListModel::setOnline(bool online) {
    if (online == online_) {
        return;
    }
    online_ = online;
    availability_.invalidate();
    markersChanged();
}

void QueueListModel::setPlaying(bool playing) {
    if (playing == playing_) {
        return;
    }
    playing_ = playing;
    // Playing or paused shows in the current row's marker alone, so no other row is redrawn.
    if (const int row = currentRow(); row >= 0) {
        emit dataChanged(index(row), index(row), {markerRole});
    }
}

void QueueListModel::setAvailabilityCheck(OfflineAvailabilityCache::Check check) {
    availability_.setCheck(std::move(check));
    // Online, no marker depends on availability, so there is nothing to redraw.
    if (!online_) {
        markersChanged();
    }
}

void QueueListModel::invalidateAvailability() {
    availability_.invalidate();
    if (!online_) {
        markersChanged();
    }
}

void QueueListModel::play(int row) {
    if (context_ && row >= 0 && row < count()) {
        // The queue is addressed by item id, so the row number is translated here, while it still
        // matches the rows.
        context_->app()->playback().jump(items_[static_cast<std::size_t>(row)]->id);
    }
}

void QueueListModel::remove(int row) {
    if (context_ && row >= 0 && row < count()) {
        context_->app()->playback().removeFromQueue(items_[static_cast<std::size_t>(row)]->id);
    }
}

void QueueListModel::move(int from, int to) {
    if (context_) {
        context_->app()->playback().moveInQueue(from, to);
    }
}

void QueueListModel::moveBy(int row, int rows) {
    if (row < 0 || row >= count()) {
        return;
    }
    // The clamp makes a step past either end stop there, and a row already at that end stays
    // without a call.
    const int target = std::clamp(row + rows, 0, count() - 1);
    if (target != row) {
        // The row before which it goes, counted while it still stands where it was.
        move(row, target > row ? target + 1 : target);
    }
}

void QueueListModel::clearUpcoming() {
    if (context_) {
        context_->app()->playback().clearUpcoming();
    }
}

} // namespace lyrelle
