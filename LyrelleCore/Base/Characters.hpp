#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unicode/unistr.h>
#include <vector>

// User-perceived characters: the extended grapheme clusters that ICU's root-locale character breaks
// find, so a letter with its combining marks, or an emoji sequence, counts once.
// No shared state; every function may run on any thread.
namespace lyrelle {

// The characters of `text`, in order. Throws std::runtime_error when ICU cannot load its rules.
std::vector<icu::UnicodeString> characters(const icu::UnicodeString& text);

// Which characters trimming removes: the space characters (Unicode category Zs) and the tab, or
// every Unicode White_Space character, line breaks included.
enum class Blanks { spacesAndTabs, whiteSpaceAndLineBreaks };

// `text` without the `blanks` at either end.
icu::UnicodeString trimmed(const icu::UnicodeString& text, Blanks blanks);
// The same for UTF-8 text; bytes that are not UTF-8 come out as U+FFFD.
std::string trimmed(std::string_view text, Blanks blanks);

// The first `count` characters of the UTF-8 `text`, or all of it when it has fewer, as UTF-8. Bytes
// that are not UTF-8 come out as U+FFFD. Throws as characters does.
std::string firstCharacters(std::string_view text, std::size_t count);

} // namespace lyrelle
