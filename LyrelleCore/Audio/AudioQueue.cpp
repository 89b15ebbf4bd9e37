/*
 * Keeps a list of tracks in play order with a current position, and beside it the ids in the order
 * they were added. Shuffling permutes the play order alone, so the second list is what lets the
 * added order come back when shuffle is switched off. Edits therefore update both lists together
 * and then correct the index, so that it still points at the same entry. The navigation queries
 * only compute a position; jump is what makes it current.
 */
#include "Audio/AudioQueue.hpp"

#include "Base/Uuid.hpp"

#include <algorithm>
#include <limits>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace lyrelle {
namespace {

AudioQueue::RandomSource systemRandom() {
    // The lambda is mutable because each draw advances the generator it holds. A copied queue
    // copies that state too, so both copies would then draw the same numbers.
    return [generator = std::mt19937_64(std::random_device{}())]() mutable { return generator(); };
}

// A uniform position in 0 ... bound - 1, without the bias of a plain modulo.
std::int64_t uniformBelow(const AudioQueue::RandomSource& random, std::uint64_t bound) {
    // The largest multiple of bound that fits below the maximum; bound must not be 0. For bound 10
    // the maximum ends in 5, so the limit ends in 0 and the top six values are drawn again,
    // leaving each remainder equally likely.
    const std::uint64_t limit =
        std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % bound;
    std::uint64_t value = random();
    while (value >= limit) {
        value = random();
    }
    return static_cast<std::int64_t>(value % bound);
}

} // namespace

std::string_view text(RepeatMode mode) {
    switch (mode) {
    case RepeatMode::off:
        return "off";
    case RepeatMode::all:
        return "all";
    case RepeatMode::one:
        return "one";
    }
    // Reached only by a value outside the enumerators.
    return "off";
}

// Matches exactly, including case, and gives nothing for any other text.
std::optional<RepeatMode> repeatModeFromText(std::string_view text) {
    for (const auto mode : {RepeatMode::off, RepeatMode::all, RepeatMode::one}) {
        if (lyrelle::text(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

AudioQueue::AudioQueue() : AudioQueue(systemRandom()) {}

AudioQueue::AudioQueue(RandomSource random) : random_(std::move(random)) {}

std::vector<QueueItem> AudioQueue::upcoming() const {
    // Also covers the empty queue, where index_ is 0 and the iterator range below would start past
    // the end.
    if (index_ + 1 >= count()) {
        return {};
    }
    return {items_.begin() + index_ + 1, items_.end()};
}

const QueueItem* AudioQueue::item(std::int64_t position) const {
    return position >= 0 && position < count() ? &items_[static_cast<std::size_t>(position)] : nullptr;
}

std::optional<std::int64_t> AudioQueue::nextIndex(bool automatic) const {
    if (items_.empty()) {
        return std::nullopt;
    }
    // Repeating one track applies only when playback moves on by itself. A manual skip goes to the
    // next entry and, at the end, wraps to 0 as with repeat all.
    if (automatic && repeatMode_ == RepeatMode::one) {
        return index_;
    }
    if (index_ + 1 < count()) {
        return index_ + 1;
    }
    return repeatMode_ == RepeatMode::off ? std::nullopt : std::optional<std::int64_t>(0);
}

std::optional<std::int64_t> AudioQueue::previousIndex() const {
    if (items_.empty()) {
        return std::nullopt;
    }
    if (index_ <= 0) {
        // Going back from the first entry wraps to the last only with repeat all; with repeat one
        // there is no previous entry.
        return repeatMode_ == RepeatMode::all ? std::optional<std::int64_t>(count() - 1) : std::nullopt;
    }
    return index_ - 1;
}

// Replaces the whole queue. A start out of range is clamped to the nearest entry, and an absent
// shuffle value keeps the present setting.
void AudioQueue::set(const std::vector<Track>& tracks, std::int64_t start, std::optional<bool> shuffle) {
    items_ = makeItems(tracks);
    originalOrder_.clear();
    for (const auto& item : items_) {
        originalOrder_.push_back(item.id);
    }
    index_ = items_.empty() ? 0 : std::clamp<std::int64_t>(start, 0, count() - 1);
    if (shuffle) {
        shuffle_ = *shuffle;
    }
    // Runs after the added order is recorded and index_ is set, because the shuffle moves only
    // what follows index_. The chosen start entry thus stays current.
    if (shuffle_) {
        shuffleUpcoming();
    }
}

void AudioQueue::setShuffle(bool on) {
    if (on == shuffle_) {
        return;
    }
    shuffle_ = on;
    if (!current()) {
        return;
    }
    if (on) {
        shuffleUpcoming();
        return;
    }
    // A copy, since the sort below moves the items and their strings.
    const std::string currentID = current()->id;
    std::unordered_map<std::string_view, std::size_t> addedPosition;
    for (std::size_t i = 0; i < originalOrder_.size(); ++i) {
        addedPosition.emplace(originalOrder_[i], i);
    }
    const auto key = [&](const QueueItem& item) {
        const auto found = addedPosition.find(item.id);
        // An id without a recorded position sorts to the end, where the stable sort keeps such
        // items in their present order.
        return found == addedPosition.end() ? std::numeric_limits<std::size_t>::max() : found->second;
    };
    std::stable_sort(items_.begin(), items_.end(),
                     [&](const QueueItem& a, const QueueItem& b) { return key(a) < key(b); });
    index_ = positionOf(currentID).value_or(0);
}

void AudioQueue::shuffleUpcoming() {
    // Fisher-Yates over the positions after the current one; those before it keep their order.
    for (std::int64_t last = count() - 1; last > index_ + 1; --last) {
        // With index_ 2 and six items, last is 5 and span 3, so pick falls in 3 ... 5; then last
        // is 4 and pick falls in 3 ... 4. The loop ends before a span of 1, which could only swap
        // an item with itself.
        const std::int64_t span = last - index_;
        const std::int64_t pick = index_ + 1 + uniformBelow(random_, static_cast<std::uint64_t>(span));
        std::swap(items_[static_cast<std::size_t>(last)], items_[static_cast<std::size_t>(pick)]);
    }
}

// The new entries go right behind the current one but at the end of the added order, so switching
// shuffle off later sorts them behind everything added before. In an empty queue the first of them
// becomes current, as index_ is already 0.
void AudioQueue::playNext(const std::vector<Track>& tracks) {
    auto added = makeItems(tracks);
    const std::int64_t at = items_.empty() ? 0 : index_ + 1;
    for (const auto& item : added) {
        originalOrder_.push_back(item.id);
    }
    items_.insert(items_.begin() + at, std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
}

void AudioQueue::append(const std::vector<Track>& tracks) {
    for (auto& item : makeItems(tracks)) {
        originalOrder_.push_back(item.id);
        items_.push_back(std::move(item));
    }
}

void AudioQueue::remove(std::string_view itemID) {
    const auto position = positionOf(itemID);
    if (!position || *position == index_) {
        return;
    }
    // Copied before the erase, because the caller's view may point into the very item being
    // erased.
    const std::string id(itemID);
    items_.erase(items_.begin() + *position);
    forget(id);
    // Everything behind the removed entry moved down by one, the current item included.
    if (*position < index_) {
        --index_;
    }
}

void AudioQueue::move(std::int64_t from, std::int64_t to) {
    // Moving an item before itself or before its direct successor would leave the order unchanged.
    if (from < 0 || from >= count() || to < 0 || to > count() || to == from || to == from + 1) {
        return;
    }
    const std::optional<std::string> currentID = current() ? std::optional(current()->id) : std::nullopt;
    QueueItem moving = std::move(items_[static_cast<std::size_t>(from)]);
    items_.erase(items_.begin() + from);
    // The erase shifted the target down by one. Moving 1 to 4 in a b c d e leaves a c d e, then
    // inserts b at 3, giving a c d b e.
    if (from < to) {
        --to;
    }
    items_.insert(items_.begin() + to, std::move(moving));
    if (currentID) {
        index_ = positionOf(*currentID).value_or(index_);
    }
}

void AudioQueue::clearUpcoming() {
    if (index_ + 1 >= count()) {
        return;
    }
    // One pass over the added order, so that clearing a long queue costs no more than building it.
    std::unordered_set<std::string_view> cleared;
    for (auto it = items_.begin() + index_ + 1; it != items_.end(); ++it) {
        cleared.insert(it->id);
    }
    // Must come before the items are erased, because the set holds views of their ids.
    std::erase_if(originalOrder_, [&](const std::string& id) { return cleared.contains(id); });
    items_.erase(items_.begin() + index_ + 1, items_.end());
}

void AudioQueue::jump(std::int64_t position) {
    if (position >= 0 && position < count()) {
        index_ = position;
    }
}

void AudioQueue::jump(std::string_view itemID) {
    if (const auto position = positionOf(itemID)) {
        index_ = *position;
    }
}

// Replaces the track data in each entry whose track id matches, and leaves entry ids, order and
// index alone. If the given tracks repeat an id, the first one counts.
void AudioQueue::refresh(const std::vector<Track>& tracks) {
    std::unordered_map<std::string_view, const Track*> fresher;
    for (const auto& track : tracks) {
        fresher.emplace(track.id, &track);
    }
    for (auto& item : items_) {
        if (const auto found = fresher.find(item.track.id); found != fresher.end()) {
            item.track = *found->second;
        }
    }
}

std::vector<QueueItem> AudioQueue::makeItems(const std::vector<Track>& tracks) {
    std::vector<QueueItem> made;
    made.reserve(tracks.size());
    for (const auto& track : tracks) {
        made.push_back({makeUuid(), track});
    }
    return made;
}

std::optional<std::int64_t> AudioQueue::positionOf(std::string_view itemID) const {
    const auto found =
        std::find_if(items_.begin(), items_.end(), [&](const QueueItem& item) { return item.id == itemID; });
    return found == items_.end() ? std::nullopt : std::optional<std::int64_t>(found - items_.begin());
}

void AudioQueue::forget(std::string_view itemID) {
    std::erase(originalOrder_, itemID);
}

} // namespace lyrelle
