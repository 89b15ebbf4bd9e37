// A keystroke in the albums pane's filter over 100,000 albums, against normalising every album's
// filter key (what each keystroke would cost without the keys made at load), in the same run.

#include "BenchReport.hpp"
#include "Library/Album.hpp"
#include "Views/Admin/AdminAlbumRules.hpp"
#include "Views/Admin/AdminAlbumsListModel.hpp"

#include <QString>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t albumCount = 100'000;
constexpr int rounds = 5;

// Accents, ß, Japanese and full-width letters sit among plain ASCII words, so making a filter key
// has more than ASCII to normalise. "Nuit" and "Blanche" are here for the typed text to find.
const std::array<std::string, 16> words = {"Nuit",     "Été",   "indien", "Blanche", "Love",   "Crème",
                                           "Straße",   "東京",  "Heart",  "Coração", "Mañana", "Noël",
                                           "ＬＯＶＥ", "River", "Dream",  "Forêt"};

std::string phrase(std::mt19937& random, unsigned count) {
    std::string text;
    for (unsigned i = 0; i < count; ++i) {
        text += (i > 0 ? " " : "") + words[random() % words.size()];
    }
    return text;
}

std::vector<lyrelle::Album> albums() {
    // The fixed seed gives the same words on each run, which keeps figures from separate runs
    // comparable.
    std::mt19937 random(7);
    std::vector<lyrelle::Album> made(albumCount);
    for (std::size_t i = 0; i < albumCount; ++i) {
        made[i].id = "al" + std::to_string(i);
        // One to four words, then the index in brackets, which keeps titles distinct even when the
        // same words are drawn twice.
        made[i].title = phrase(random, 1 + random() % 4) + " (" + std::to_string(i) + ")";
        made[i].artistName = phrase(random, 1 + random() % 3);
    }
    return made;
}

} // namespace

int main() {
    const std::vector<lyrelle::Album> library = albums();

    // Each call is one keystroke: the filter grows by a character, or goes back to empty.
    const std::array<QString, 9> typed = {
        QStringLiteral("n"),       QStringLiteral("nu"),       QStringLiteral("nui"),
        QStringLiteral("nuit"),    QStringLiteral("nuit "),    QStringLiteral("nuit b"),
        QStringLiteral("nuit bl"), QStringLiteral("nuit bla"), QString()};
    lyrelle::AdminAlbumsListModel model;
    // The keys are made here, before any timing starts, so the keystroke figure leaves their cost
    // out.
    model.setLoaded(lyrelle::AdminAlbumsListModel::withKeys(library));
    // The position carries on from call to call and wraps after nine: call 8 clears the filter,
    // call 9 types "n" again. Asking for 27 calls covers three whole cycles, so long and short
    // filters weigh the same.
    std::size_t next = 0;
    const double keystroke = lyrelle::bench::fastestMicrosecondsPerCall(
        int(typed.size()) * 3, rounds, [&] { model.setFilter(typed[next++ % typed.size()]); });

    // The sum is printed below so that the key making has a visible result and can't be optimised
    // away. It adds up over all the timed passes, so it changes with the number of rounds.
    std::size_t keys = 0;
    // One call is a full pass over the library, because that is what a single keystroke would have
    // to pay.
    const double everyKey = lyrelle::bench::fastestMicrosecondsPerCall(1, rounds, [&] {
        for (const lyrelle::Album& album : library) {
            keys += lyrelle::AdminAlbumRules::filterKey(album).size();
        }
    });
    std::printf("(%zu bytes of keys made)\n", keys);

    // Both figures go from microseconds to milliseconds, which leaves their ratio unchanged: 2 ms
    // against 40 ms is 0.05, within the 0.1 target.
    lyrelle::bench::report("albums pane filter, one keystroke over 100,000 albums", keystroke / 1000.0, "ms",
                           everyKey / 1000.0, "ratio <=", 0.1);
    return 0;
}
