/*
 * Builds the User-Agent text from the build's version, a cleaned computer name and the kernel's
 * number. The name is read from machine-info, or else from the system, then folded and stripped of
 * what would break a header line or its parentheses. Missing sources end in fixed fallbacks.
 * current keeps the result for the rest of the process, so a later rename shows only after a
 * restart.
 */
#include "Server/UserAgent.hpp"

#include "Base/FileDescriptor.hpp"

#include <climits>
#include <fcntl.h>
#include <sstream>
#include <sys/utsname.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unistd.h>

namespace lyrelle::UserAgent {
namespace {

// Wide and narrow forms to their compatibility decomposition, then combining marks dropped.
icu::UnicodeString folded(const icu::UnicodeString& text) {
    // The ICU calls share one status and do nothing once it holds a failure, so the check on the
    // last line covers both normalizations; any failure gives the text back unfolded.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return text;
    }
    icu::UnicodeString unwidened;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString decomposition;
        // Only width variants take the compatibility form: a full-width "A" becomes the ASCII one,
        // while a ligature or a superscript stays one character for cleanName to blank.
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd->getDecomposition(c, decomposition)) {
            unwidened += decomposition;
        } else {
            unwidened += c;
        }
        // Two units for a character outside the basic plane, so a surrogate pair is not split.
        i += U16_LENGTH(c);
    }
    const icu::UnicodeString decomposed = nfd->normalize(unwidened, status);
    icu::UnicodeString unmarked;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) {
            unmarked += c;
        }
        i += U16_LENGTH(c);
    }
    // Recomposes what NFD took apart without being a mark: a Korean syllable is one character
    // again and so becomes one space, not two or three.
    const icu::UnicodeString composed = nfc->normalize(unmarked, status);
    return U_SUCCESS(status) ? composed : text;
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The zeroed array and the byte held back keep the name terminated even when gethostname cuts
    // it.
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

// The whole of a small text file; empty when it cannot be read.
std::string contentsOf(const char* path) {
    const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!file) {
        return text;
    }
    char buffer[4096];
    ssize_t count = 0;
    // Reading ends once 65536 bytes are held, so an endless file cannot fill memory.
    while ((count = ::read(file.get(), buffer, sizeof buffer)) > 0 && text.size() < 65536) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

std::string runningKernel() {
    utsname names{};
    return uname(&names) == 0 ? kernelMajorMinor(names.release) : "0.0";
}

// A shell-style value: quotes removed, backslash escapes inside double quotes and bare text resolved.
std::string unquoted(std::string_view value) {
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Inside single quotes a backslash is plain text and only the next single quote ends the
        // run. The input "a\"b"'c\d' gives a"bc\d.
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                out += c;
            }
        } else if (c == '\\' && i + 1 < value.size()) {
            out += value[++i];
        } else if (c == quote) {
            quote = 0;
        } else if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string computerName() {
    if (auto pretty = prettyHostname(contentsOf("/etc/machine-info"))) {
        return *pretty;
    }
    std::string name = hostName();
    return name.empty() ? "Linux" : name;
}

std::string cleanName(std::string_view name) {
    const icu::UnicodeString text = folded(
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size()))));
    std::string out;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        // Curly quotes are tested first, or the non-ASCII rule would blank them. "Zoé’s Mac; (1)"
        // ends as "Zoe's Mac" and "1" with three spaces between, since runs are not collapsed.
        if (c == 0x2019 || c == 0x2018) {
            out += '\'';
        } else if (c > 0x7F || c == ';' || c == '(' || c == ')') {
            out += ' ';
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            // A line break or NUL would end the header line and start one of the name's own.
            continue;
        } else {
            out += static_cast<char>(c);
        }
    }
    const auto first = out.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return out.substr(first, out.find_last_not_of(" \t") - first + 1);
}

// Only the name is cleaned: version and osVersion go in as given and must hold nothing that could
// break the header.
std::string make(std::string_view version, std::string_view computerName, std::string_view osVersion) {
    return "Lyrelle/" + std::string(version) + " (" + cleanName(computerName) + "; Linux " +
           std::string(osVersion) + ")";
}

std::optional<std::string> prettyHostname(std::string_view machineInfo) {
    std::optional<std::string> found;
    std::istringstream lines{std::string(machineInfo)};
    for (std::string line; std::getline(lines, line);) {
        static constexpr std::string_view key = "PRETTY_HOSTNAME=";
        if (line.starts_with(key)) {
            // A later assignment replaces an earlier one. An empty last one, as in
            // PRETTY_HOSTNAME="", gives none, so computerName goes on to the host name.
            found = unquoted(std::string_view(line).substr(key.size()));
        }
    }
    if (found && found->empty()) {
        return std::nullopt;
    }
    return found;
}

std::string kernelMajorMinor(std::string_view release) {
    // Reads digits from `at` on and moves it past them; finding none counts as "0".
    const auto digits = [&](std::size_t& at) {
        const std::size_t start = at;
        while (at < release.size() && release[at] >= '0' && release[at] <= '9') {
            ++at;
        }
        return at > start ? std::string(release.substr(start, at - start)) : std::string("0");
    };
    // In "6.1.0-13-amd64" the major ends at index 1, on the dot, and the minor is read from index
    // 2, giving "6.1"; "6-rc1" has no dot there and gives "6.0".
    std::size_t at = 0;
    const std::string major = digits(at);
    std::string minor = "0";
    if (at < release.size() && release[at] == '.') {
        ++at;
        minor = digits(at);
    }
    return major + "." + minor;
}

const std::string& current() {
    static const std::string agent = make(LYRELLE_VERSION, computerName(), runningKernel());
    return agent;
}

} // namespace lyrelle::UserAgent
