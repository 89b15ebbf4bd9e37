#pragma once

#include "Library/Track.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lyrelle {

// One entry of the play queue. The id is fresh for every insertion, so one track can stand in the
// queue several times and each entry is still told apart.
struct QueueItem {
    std::string id;
    Track track;

    bool operator==(const QueueItem&) const = default;
};

enum class RepeatMode { off, all, one };

std::string_view text(RepeatMode mode);
std::optional<RepeatMode> repeatModeFromText(std::string_view text);

// The play order, its current position, shuffle and repeat. A plain value without I/O or locks:
// the playback controller owns one and applies every edit through these operations.
//
// Invariants: with items, `index` lies in 0 ... count - 1; without, it is 0. `originalOrder` holds
// the ids of `items`, each once, in the order they were added. No edit removes the current item.
class AudioQueue {
public:
    // Uniform 64-bit random numbers for shuffling; tests pass a seeded generator.
    using RandomSource = std::function<std::uint64_t()>;

    AudioQueue();
    explicit AudioQueue(RandomSource random);

    const std::vector<QueueItem>& items() const { return items_; }
    std::int64_t index() const { return index_; }
    bool shuffle() const { return shuffle_; }
    RepeatMode repeatMode() const { return repeatMode_; }
    const std::vector<std::string>& originalOrder() const { return originalOrder_; }

    const QueueItem* current() const { return item(index_); }
    bool isEmpty() const { return items_.empty(); }
    std::vector<QueueItem> upcoming() const;
    const QueueItem* item(std::int64_t position) const;
    // `automatic`: the current track ended by itself, or its follow-up is being prepared.
    std::optional<std::int64_t> nextIndex(bool automatic) const;
    std::optional<std::int64_t> previousIndex() const;

    void set(const std::vector<Track>& tracks, std::int64_t start, std::optional<bool> shuffle);
    void setShuffle(bool on);
    // Sets the flag and leaves the order as it is: for items already in their shuffled order. Their
    // added order is then that order.
    void markShuffled(bool on) { shuffle_ = on; }
    void shuffleUpcoming();
    void playNext(const std::vector<Track>& tracks);
    void append(const std::vector<Track>& tracks);
    void remove(std::string_view itemID);
    // List-move semantics: `to` is the position before which the item goes, counted before the move.
    void move(std::int64_t from, std::int64_t to);
    void clearUpcoming();
    void jump(std::int64_t position);
    void jump(std::string_view itemID);
    void refresh(const std::vector<Track>& tracks);
    void setRepeatMode(RepeatMode mode) { repeatMode_ = mode; }

    // Equal when the five fields are equal; the random source is not part of the value.
    friend bool operator==(const AudioQueue& a, const AudioQueue& b) {
        return a.items_ == b.items_ && a.index_ == b.index_ && a.shuffle_ == b.shuffle_ &&
               a.repeatMode_ == b.repeatMode_ && a.originalOrder_ == b.originalOrder_;
    }

private:
    std::int64_t count() const { return static_cast<std::int64_t>(items_.size()); }
    std::vector<QueueItem> makeItems(const std::vector<Track>& tracks);
    std::optional<std::int64_t> positionOf(std::string_view itemID) const;
    void forget(std::string_view itemID);

    std::vector<QueueItem> items_;
    std::int64_t index_ = 0;
    bool shuffle_ = false;
    RepeatMode repeatMode_ = RepeatMode::off;
    std::vector<std::string> originalOrder_;
    RandomSource random_;
};

} // namespace lyrelle
