/*
 * Converts lyrics to and from JSON, from the whole text through its lines down to timed words.
 * Words are stored as positional arrays to match wordFromJson, so the writing and reading order
 * must change together.
 */
#include "Library/Lyrics.hpp"

namespace lyrelle {
namespace {

// `index` serves only the error path: a bad third word is reported at "w[2]". The size is checked
// first so that elements 0 to 2 exist when they are read.
LyricLine::Word wordFromJson(const Json& json, std::size_t index) {
    const std::string path = "w[" + std::to_string(index) + "]";
    if (!json.is_array() || json.size() < 3) {
        throw JsonError(path, "expected an array [start, end, text]");
    }
    try {
        return LyricLine::Word{
            .start = json::decode<std::int64_t>(json[0]),
            .end = json::decode<std::int64_t>(json[1]),
            .text = json::decode<std::string>(json[2]),
        };
    } catch (const JsonError& error) {
        // Thrown again with the word's path, keeping the reason, because the inner decode does not
        // know which word it was reading.
        throw JsonError(path, error.reason());
    }
}

} // namespace

Json LyricLine::toJson() const {
    Json json{{"t", t}, {"e", e}, {"text", text}};
    // An empty word list is still written, as "w": [], and reads back as an empty list, distinct
    // from none.
    if (words) {
        Json array = Json::array();
        for (const Word& word : *words) {
            array.push_back(Json::array({word.start, word.end, word.text}));
        }
        json["w"] = std::move(array);
    }
    return json;
}

LyricLine LyricLine::fromJson(const Json& json) {
    LyricLine line{
        .t = json::required<std::int64_t>(json, "t"),
        .e = json::required<std::int64_t>(json, "e"),
        .text = json::required<std::string>(json, "text"),
        .words = std::nullopt,
    };
    const auto found = json.find("w");
    if (found != json.end() && found->is_array()) {
        std::vector<Word> words;
        words.reserve(found->size());
        for (std::size_t i = 0; i < found->size(); ++i) {
            words.push_back(wordFromJson((*found)[i], i));
        }
        line.words = std::move(words);
    }
    return line;
}

Json Lyrics::toJson() const {
    Json json{{"state", state}};
    if (language) {
        json["language"] = *language;
    }
    // Written even when there are no lines, since fromJson requires "lines".
    Json array = Json::array();
    for (const LyricLine& line : lines) {
        array.push_back(line.toJson());
    }
    json["lines"] = std::move(array);
    return json;
}

Lyrics Lyrics::fromJson(const Json& json) {
    return Lyrics{
        .state = json::required<std::string>(json, "state"),
        .language = json::optional<std::string>(json, "language"),
        .lines = json::required<std::vector<LyricLine>>(json, "lines"),
    };
}

} // namespace lyrelle
