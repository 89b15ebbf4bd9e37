// TextNorm.norm over 100,000 generated titles of a mixed library (plain English, accented Latin,
// Japanese, Chinese, Korean, full-width and half-width forms), against ICU's case folding alone on
// the same strings, in the same run. Each side runs several rounds; the fastest round counts.

#include "BenchReport.hpp"
#include "Library/TextNorm.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <unicode/unistr.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t titleCount = 100'000;
constexpr int rounds = 7;

template <std::size_t N>
const std::string& pick(std::mt19937& random, const std::array<std::string, N>& words) {
    return words[random() % N];
}

const std::array<std::string, 16> english = {"The",   "Love",  "Night", "Song",   "Blue",  "Heart",
                                             "River", "Light", "Dance", "Home",   "Dream", "Fire",
                                             "Road",  "Again", "Moon",  "Forever"};
const std::array<std::string, 14> accented = {"Éléonore", "été",        "Ça",       "Straße", "Mañana",
                                              "Coração",  "Ærø",        "Señorita", "Noël",   "Frère",
                                              "déjà",     "Københavns", "Über",     "Crème"};
const std::array<std::string, 12> cjk = {"東京",   "夜明け", "さくら", "ありがとう", "愛してる", "月光",
                                         "사랑해", "봄날",   "我的",   "时间",       "カタカナ", "ガラス"};
const std::array<std::string, 6> wide = {"ＬＯＶＥ", "ＳＯＮＧ", "Ｎｏ．１", "ｶﾞﾗｽ", "ﾄｳｷｮｳ", "ＡＢＣ"};
const std::array<std::string, 6> suffixes = {" (Remastered 2011)", " (Live)", " - Radio Edit",
                                             " feat. Zoé",         "",        " (Version française)"};

// Roughly: half plain English, a fifth accented Latin, a sixth East Asian, the rest width forms
// and mixtures with stray spaces and decomposed accents.
std::string title(std::mt19937& random) {
    const unsigned kind = random() % 100;
    const unsigned words = 1 + random() % 5;
    std::string text;
    for (unsigned i = 0; i < words; ++i) {
        if (i > 0 && kind >= 50 && kind < 85 ? random() % 3 != 0 : true) {
            text += i > 0 ? " " : "";
        }
        if (kind < 50) {
            text += pick(random, english);
        } else if (kind < 70) {
            text += random() % 2 ? pick(random, accented) : pick(random, english);
        } else if (kind < 85) {
            text += pick(random, cjk);
        } else if (kind < 92) {
            text += pick(random, wide);
        } else {
            text += random() % 2 ? pick(random, cjk) : "E\u0301te\u0301 " + pick(random, english);
        }
    }
    text += pick(random, suffixes);
    if (kind >= 92) {
        text = "  " + text + "\n";
    }
    return text;
}

bool isAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

template <class Work> double fastestRoundMs(Work work) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    std::mt19937 random(20240101);
    std::vector<std::string> titles;
    titles.reserve(titleCount);
    for (std::size_t i = 0; i < titleCount; ++i) {
        titles.push_back(title(random));
    }

    std::vector<std::string> nonAscii;
    std::copy_if(titles.begin(), titles.end(), std::back_inserter(nonAscii),
                 [](const auto& t) { return !isAscii(t); });

    std::size_t sink = 0; // keeps the results alive
    const auto normAll = [&sink](const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            sink += lyrelle::TextNorm::norm(text).size();
        }
    };
    // The reference folds the same UTF-8 texts to UTF-8, as norm takes and gives them.
    const auto foldAll = [&sink](const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            std::string folded;
            icu::UnicodeString::fromUTF8(text).foldCase().toUTF8String(folded);
            sink += folded.size();
        }
    };
    const double norm = fastestRoundMs([&] { normAll(titles); });
    const double foldCase = fastestRoundMs([&] { foldAll(titles); });

    // The same folding on strings already in ICU's UTF-16 form, conversions left out.
    std::vector<icu::UnicodeString> wideTitles;
    wideTitles.reserve(titles.size());
    for (const std::string& text : titles) {
        wideTitles.push_back(icu::UnicodeString::fromUTF8(text));
    }
    const double foldCaseUtf16 = fastestRoundMs([&] {
        for (const icu::UnicodeString& text : wideTitles) {
            icu::UnicodeString copy(text);
            sink += static_cast<std::size_t>(copy.foldCase().length());
        }
    });

    // Plain ASCII titles take a shorter road; the titles that need Unicode rules, on their own.
    const double normNonAscii = fastestRoundMs([&] { normAll(nonAscii); });
    const double foldCaseNonAscii = fastestRoundMs([&] { foldAll(nonAscii); });

    lyrelle::bench::report("textnorm.norm 100k titles vs foldCase UTF-8", norm, "ms", foldCase,
                           "ratio <=", 5);
    lyrelle::bench::report("textnorm.norm 100k titles vs foldCase UTF-16 only", norm, "ms", foldCaseUtf16,
                           "ratio <=", 5);
    lyrelle::bench::report("textnorm.norm " + std::to_string(nonAscii.size()) +
                               " non-ASCII titles vs foldCase UTF-8",
                           normNonAscii, "ms", foldCaseNonAscii, "ratio <=", 5);
    std::fprintf(stderr, "(checksum %zu)\n", sink);
    return 0;
}
