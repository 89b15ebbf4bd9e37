/*
 * Writes an invented library of artists, albums, tracks, downloads and favourites that is the same
 * on each run for a given size. A single generator with a fixed seed makes all the random choices,
 * so the order of draws is part of the result: adding, removing or moving one changes what follows
 * it. Artists are written first, then each album ahead of its own tracks, so that the ids a row
 * refers to have already been added.
 */
#include "Support/CatalogueBuilder.hpp"

#include <array>
#include <string_view>

namespace lyrelle::test {
namespace {

// splitmix64: the same sequence on every platform and standard library, unlike <random>'s
// distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        // Only this addition changes the state; the lines below just mix the copy that is
        // returned. Unsigned arithmetic wraps, which the method relies on.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. The bound must be positive, as it is the divisor.
    std::int64_t below(std::int64_t bound) {
        return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(bound));
    }
    // True `percent` times in a hundred.
    bool chance(std::int64_t percent) { return below(100) < percent; }

private:
    std::uint64_t state_;
};

// Besides accents, letters that folding changes in other ways: ß, ligatures, Cyrillic й and ё,
// accented Greek (a final sigma too), Japanese voiced kana and full-width forms.
constexpr std::array<std::string_view, 24> latin{"la",  "mé",  "ro",  "sæ", "vi",  "ñe", "zu", "ké",
                                                 "trö", "ça",  "bel", "dé", "mar", "ïs", "on", "gré",
                                                 "lu",  "ská", "pen", "ø",  "ßa",  "ﬁe", "œu", "ＰＯ"};
constexpr std::array<std::string_view, 10> greek{"λα", "μέ", "ρο", "σί", "κω", "νή", "θε", "φά", "ΐο", "ώς"};
constexpr std::array<std::string_view, 10> cyrillic{"ла", "ми", "ро", "све", "та",
                                                    "жу", "ны", "ко", "йо",  "ёж"};
// The last entry is half-width kana whose voicing mark is a character of its own.
constexpr std::array<std::string_view, 12> cjk{"山", "川", "花", "風", "月", "星",
                                               "森", "海", "が", "ぜ", "ボ", "ｶﾞ"};

template <std::size_t N> std::string word(Random& random, const std::array<std::string_view, N>& syllables) {
    std::string text;
    // Two or three syllables. The count is drawn once, in the initialiser; in the condition it
    // would be drawn again on each pass.
    for (std::int64_t i = 0, count = 2 + random.below(2); i < count; ++i) {
        text += syllables[static_cast<std::size_t>(random.below(N))];
    }
    return text;
}

// One to three words of one script: mostly accented Latin, else Greek, Cyrillic or CJK.
std::string name(Random& random) {
    // One draw decides for the whole name: 0 to 6 is Latin, 7 Greek, 8 Cyrillic and 9 CJK, whose
    // words are joined without spaces.
    const auto script = random.below(10);
    std::string text;
    for (std::int64_t i = 0, words = 1 + random.below(3); i < words; ++i) {
        if (i > 0 && script != 9) {
            text += ' ';
        }
        text += script < 7    ? word(random, latin)
                : script == 7 ? word(random, greek)
                : script == 8 ? word(random, cyrillic)
                              : word(random, cjk);
    }
    // Only a plain ASCII letter is raised. The text is UTF-8, so the first byte of a name such as
    // one starting with ñ is part of a longer character and must stay as it is. There is at least
    // one word, so front() is valid.
    if (text.front() >= 'a' && text.front() <= 'z') {
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    }
    return text;
}

std::string numbered(std::string_view prefix, std::int64_t number) {
    return std::string(prefix) + std::to_string(number);
}

// In seconds, with years of 365 days: 315,360,000, a whole number that survives the cast to an
// integer below.
constexpr double tenYears = 10 * 365 * 86400.0;
constexpr double catalogueStart = 1.5e9;

} // namespace

void buildSyntheticCatalogue(LibraryStore& store, SyntheticCatalogueSize size) {
    store.transaction([&](SQLiteConnection& db) { writeSyntheticCatalogue(db, size); });
}

void writeSyntheticCatalogue(SQLiteConnection& db, SyntheticCatalogueSize size) {
    CatalogueWriter writer(db);
    Random random(20240101);
    for (std::int64_t a = 0; a < size.artists; ++a) {
        writer.add(ArtistRow{numbered("ar-", a), name(random)});
    }
    // Rounded down, with the rest going to the last album: 103 tracks on 10 albums make nine
    // albums of 10 and a last one of 13. There must be at least one album, and at least one artist
    // to draw from.
    const std::int64_t tracksPerAlbum = size.tracks / size.albums;
    std::int64_t trackNumber = 0;
    for (std::int64_t b = 0; b < size.albums; ++b) {
        const auto albumID = numbered("al-", b);
        const auto albumArtist = numbered("ar-", random.below(size.artists));
        // From 1950 to 2024, and missing for about one album in twenty. The year is drawn only
        // when there is one.
        const std::optional<std::int64_t> year =
            random.chance(5) ? std::nullopt : std::optional<std::int64_t>(1950 + random.below(75));
        const double createdAt =
            catalogueStart + static_cast<double>(random.below(static_cast<std::int64_t>(tenYears)));
        writer.add(
            AlbumRow{.id = albumID,
                     .title = name(random),
                     .year = year,
                     .artworkID = random.chance(90) ? std::optional(numbered("art-", b)) : std::nullopt,
                     .artistID = albumArtist,
                     .genre = random.chance(70) ? std::optional<std::string>("Jazz") : std::nullopt,
                     .createdAt = createdAt});
        const bool twoDiscs = random.chance(10);
        const std::int64_t count = b + 1 == size.albums ? size.tracks - trackNumber : tracksPerAlbum;
        for (std::int64_t n = 0; n < count; ++n, ++trackNumber) {
            const auto trackID = numbered("t-", trackNumber);
            // Of 11 tracks, the first 5 are on disc one and the other 6 on disc two, where
            // numbering restarts: n = 5 gives track 1.
            const bool secondDisc = twoDiscs && n >= count / 2;
            // Chances are whole percentages, so two are combined to reach about one track in 200.
            const bool removed = random.chance(5) && random.chance(10);
            // Initialisers in braces run from left to right, which fixes the order of the draws in
            // them. Creation times rise by one second per track, so sorting an album's tracks by
            // date keeps their order.
            writer.add(TrackRow{
                .id = trackID,
                .title = name(random),
                .trackNo = random.chance(3)
                               ? std::nullopt
                               : std::optional<std::int64_t>(secondDisc ? n - count / 2 + 1 : n + 1),
                .discNo = secondDisc ? 2 : 1,
                .durationMs = 120000 + random.below(300000),
                .year = year,
                .codec = random.chance(10) ? "opus" : "flac",
                .artistID = random.chance(10) ? numbered("ar-", random.below(size.artists)) : albumArtist,
                .albumID = albumID,
                .createdAt = createdAt + static_cast<double>(n),
                .assetID = numbered("as-", trackNumber),
                .sizeBytes = 20000000 + random.below(30000000),
                .removedRemote = removed,
            });
            // A track removed from the server always has a finished download, and then no draw is
            // made. Of the others about 5 in 100 are done, and 1 in 100 of the remainder is paused
            // without a file.
            if (removed || random.chance(5)) {
                writer.add(DownloadRow{trackID, "done", numbered("files/", trackNumber)});
            } else if (random.chance(1)) {
                writer.add(DownloadRow{trackID, "paused", std::nullopt});
            }
            if (random.chance(1)) {
                writer.favoriteTrack(trackID, createdAt + static_cast<double>(n));
            }
        }
        if (random.chance(2)) {
            writer.favoriteAlbum(albumID, createdAt);
        }
    }
}

} // namespace lyrelle::test
