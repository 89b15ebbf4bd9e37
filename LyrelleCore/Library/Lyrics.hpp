#pragma once

#include "Base/HashCombine.hpp"
#include "Base/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle {

// One line of lyrics; times in milliseconds.
struct LyricLine {
    struct Word {
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::string text{};

        bool operator==(const Word&) const = default;
    };

    std::int64_t t = 0;
    std::int64_t e = 0;
    std::string text{};
    std::optional<std::vector<Word>> words{};

    // {"t", "e", "text", "w"}, each word an array [start, end, text]; "w" is left out when `words`
    // is none. Reading: a missing "w", or one that is not an array, gives none; a word whose first
    // three elements are missing or mistyped fails the whole line; further elements are ignored.
    Json toJson() const;
    static LyricLine fromJson(const Json& json);

    bool operator==(const LyricLine&) const = default;
};

struct Lyrics {
    std::string state{}; // "ready" when the lines can be shown
    std::optional<std::string> language{};
    std::vector<LyricLine> lines{};

    // {"state", "language", "lines"}; "language" is written only when present.
    Json toJson() const;
    static Lyrics fromJson(const Json& json);

    bool operator==(const Lyrics&) const = default;
};

} // namespace lyrelle

template <> struct std::hash<lyrelle::LyricLine::Word> {
    std::size_t operator()(const lyrelle::LyricLine::Word& w) const noexcept {
        return lyrelle::HashCombine::of(w.start, w.end, w.text);
    }
};

template <> struct std::hash<lyrelle::LyricLine> {
    std::size_t operator()(const lyrelle::LyricLine& l) const noexcept {
        return lyrelle::HashCombine::of(l.t, l.e, l.text, l.words);
    }
};

template <> struct std::hash<lyrelle::Lyrics> {
    std::size_t operator()(const lyrelle::Lyrics& l) const noexcept {
        return lyrelle::HashCombine::of(l.state, l.language, l.lines);
    }
};
