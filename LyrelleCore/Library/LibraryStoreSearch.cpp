#include "Library/CatalogueSelects.hpp"
#include "Library/LibraryStore.hpp"
#include "Library/LibraryStoreAccess.hpp"
#include "Library/SQLiteError.hpp"
#include "Library/TextNorm.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace lyrelle {
namespace {

using storeAccess::readTrack;
using storeAccess::sql;

constexpr std::string_view trackLimit = " LIMIT 80";
constexpr std::string_view albumLimit = " LIMIT 24";
constexpr std::string_view artistLimit = " LIMIT 12";

bool isLetterOrNumber(UChar32 scalar) {
    const auto category = U_GET_GC_MASK(scalar);
    return u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC) || (category & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// Each word becomes a prefix phrase: "w"*, a double quote inside it doubled. A word starts with a
// letter or number, but a grapheme cluster can carry a quote after a prepended letter: doubled, it
// stays a character of the string, never FTS5 syntax.
std::string matchExpression(const std::vector<std::string>& words) {
    std::string expression;
    for (const auto& word : words) {
        if (!expression.empty()) {
            expression += ' ';
        }
        expression += '"';
        for (const char c : word) {
            expression += c;
            if (c == '"') {
                expression += '"';
            }
        }
        expression += "\"*";
    }
    return expression;
}

// The words of a normalised query, at most LibraryStore::maxSearchWords of them, and the query cut
// after the last word kept: what the search looks for.
struct SearchTerms {
    std::vector<std::string> words;
    std::string text;
};

SearchTerms searchTerms(std::string_view normalisedQuery) {
    const auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(normalisedQuery.data(), static_cast<std::int32_t>(normalisedQuery.size())));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> graphemes(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !graphemes) {
        return {};
    }
    graphemes->setText(text);

    SearchTerms terms;
    std::int32_t wordStart = -1;
    std::int32_t keptEnd = text.length();
    const auto endWord = [&](std::int32_t end) {
        if (wordStart >= 0) {
            std::string utf8;
            text.tempSubStringBetween(wordStart, end).toUTF8String(utf8);
            terms.words.push_back(std::move(utf8));
            wordStart = -1;
            if (terms.words.size() == LibraryStore::maxSearchWords) {
                keptEnd = end;
            }
        }
    };
    for (auto start = graphemes->first(), end = graphemes->next();
         end != icu::BreakIterator::DONE && terms.words.size() < LibraryStore::maxSearchWords;
         start = end, end = graphemes->next()) {
        if (!isLetterOrNumber(text.char32At(start))) {
            endWord(start);
        } else if (wordStart < 0) {
            wordStart = start;
        }
    }
    if (terms.words.size() < LibraryStore::maxSearchWords) {
        endWord(text.length());
    }
    text.tempSubStringBetween(0, keptEnd).toUTF8String(terms.text);
    return terms;
}

// The whole normalised query as a LIKE substring pattern under ESCAPE '\': the backslash first, so
// the escapes added for "%" and "_" are not doubled.
std::string substringPattern(std::string_view query) {
    std::string pattern = "%";
    for (const char c : query) {
        if (c == '\\' || c == '%' || c == '_') {
            pattern += '\\';
        }
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// One list of the answer: its statement's failure leaves it empty, and the others still answer.
template <class Item, class Read> std::vector<Item> listOrEmpty(Read&& read) {
    try {
        return read();
    } catch (const SQLiteError&) {
        return {};
    }
}

// The artists that `LibraryStore::artists` lists with downloaded only: owners of a downloaded track,
// or of the album it lies on. Asked per artist, through the indexes, for the dozen found.
bool hasDownloadedTrack(SQLiteConnection& db, const std::string& artistID) {
    return db.scalarInt("SELECT EXISTS (SELECT 1 FROM tracks t JOIN downloads d ON d.track_id = t.id AND "
                        "d.state = 'done' WHERE t.artist_id = ?1) OR EXISTS (SELECT 1 FROM albums al JOIN "
                        "tracks t ON t.album_id = al.id JOIN downloads d ON d.track_id = t.id AND d.state = "
                        "'done' WHERE al.artist_id = ?1)",
                        {artistID})
               .value_or(0) != 0;
}

} // namespace

std::vector<std::string> LibraryStore::searchWords(std::string_view normalisedQuery) {
    return searchTerms(normalisedQuery).words;
}

LibraryStore::SearchResults LibraryStore::search(std::string_view query, bool downloadedOnly) {
    const SearchTerms terms = searchTerms(TextNorm::norm(query));
    if (terms.words.empty()) {
        return {};
    }
    const auto expression = matchExpression(terms.words);
    const auto pattern = substringPattern(terms.text);

    return withConnection([&](SQLiteConnection& db) {
        SearchResults results;
        results.tracks = listOrEmpty<Track>([&] {
            // Ranked within the index first, so only the 80 best rows are joined and read: the full
            // track rows of a word that matches the whole catalogue would otherwise all be built
            // before the sort.
            const auto text =
                sql({"WITH ranked (r, score) AS (SELECT s.rowid, bm25(search, 10, 4, 3, 1) FROM search s",
                     downloadedOnly ? " JOIN tracks t ON t.rowid = s.rowid JOIN downloads d ON d.track_id "
                                      "= t.id AND d.state = 'done'"
                                    : "",
                     " WHERE search MATCH ? ORDER BY 2", trackLimit, ")\n", CatalogueSelects::track,
                     " JOIN ranked ON ranked.r = t.rowid ORDER BY ranked.score"});
            return db.query(text, {expression}, readTrack);
        });
        results.albums = listOrEmpty<Album>([&] {
            // Chosen and ordered on the album rows alone, the artist test reading the artists once;
            // only the 24 kept get the joins and counts of the shared SELECT.
            const auto text =
                sql({"WITH found (id, by_title, title) AS (SELECT al.id, al.title_norm LIKE ?1 "
                     "ESCAPE '\\', al.title_norm FROM albums al WHERE (al.title_norm LIKE ?1 ESCAPE "
                     "'\\' OR al.artist_id IN (SELECT id FROM artists WHERE name_norm LIKE ?1 ESCAPE "
                     "'\\'))",
                     downloadedOnly ? " AND EXISTS (SELECT 1 FROM tracks t JOIN downloads d ON "
                                      "d.track_id = t.id AND d.state = 'done' WHERE t.album_id = al.id)"
                                    : "",
                     " ORDER BY 2 DESC, 3", albumLimit, ")\n", CatalogueSelects::album,
                     " JOIN found ON found.id = al.id ORDER BY found.by_title DESC, found.title"});
            return db.query(text, {pattern}, LibraryStore::decodeAlbumRow);
        });
        results.artists = listOrEmpty<Artist>([&] {
            const auto text =
                sql({"WITH found (id, name) AS (SELECT id, name_norm FROM artists WHERE name_norm LIKE ? "
                     "ESCAPE '\\' ORDER BY name_norm",
                     artistLimit, ")\n", CatalogueSelects::artist,
                     " JOIN found ON found.id = a.id ORDER BY found.name"});
            auto artists = db.query(text, {pattern}, LibraryStore::decodeArtistRow);
            // The limit applies first; the narrowing keeps the order.
            if (downloadedOnly) {
                std::erase_if(artists,
                              [&](const Artist& artist) { return !hasDownloadedTrack(db, artist.id); });
            }
            return artists;
        });
        return results;
    });
}

} // namespace lyrelle
