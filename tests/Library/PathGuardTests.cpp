/*
 * Checks how names and paths are kept inside a library root. safeComponent turns free text into
 * one path component and is tested on strings alone; resolved, isInside, hasMarker and mayDelete
 * are tested on a real folder tree with links in it. Paths are judged by where they lead once
 * links are followed, even if their last parts do not exist yet. Deletion needs two things at
 * once: a path strictly inside the root and a marker entry in that root.
 */
#include "Library/PathGuard.hpp"
#include "Support/TempDir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;

// The count is of repetitions and not of bytes: 66 times "東" is 198 bytes.
std::string repeated(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

TEST(PathGuard, SafeComponentTable) {
    // Four emoji of 4 bytes and three joiners of 3 bytes make the 25 bytes, yet a reader sees one
    // character. A limit of 1 therefore keeps it whole, and eight of them fill the 200 bytes
    // exactly.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"; // 25 bytes
    // Both limits apply and the tighter one wins. With 110 characters allowed, "東" stops at 66,
    // since a 67th would need 201 bytes. With 300 allowed, 199 letters and a two-byte "é" also
    // make 201, so the "é" goes whole. A cut can expose a space at the end, which is trimmed
    // again: "abcd efgh" cut to 5 gives "abcd". A line break of two control characters counts as
    // one and becomes one space. The row with a NUL states its length of 5, because a plain
    // literal would end at the NUL.
    const struct {
        std::string name;
        int maxLength;
        std::string expected;
    } rows[] = {
        {"..hidden", 110, "hidden"},
        {"name.", 110, "name"},
        {"AC/DC", 110, "AC-DC"},
        {"a:b\\c", 110, "a-b-c"},
        {"a\tb", 110, "a b"},
        {"a\r\nb\x7F"
         "c",
         110, "a b c"},
        {"\tname\n", 110, "name"},
        {"abcd efgh", 5, "abcd"},
        {"ab. cd", 3, "ab."},            // the second trim leaves dots alone
        {" . .name. . ", 110, " .name"}, // trimmed once: only the first leading dot goes
        {"...", 110, "fallback"},
        {" . . ", 110, "fallback"},
        {"", 110, "fallback"},
        {"\n\t", 110, "fallback"},
        {"name", 0, "fallback"},
        {"Cafe\u0301", 110, "Caf\u00E9"},
        {"Caf\u00E9", 110, "Caf\u00E9"},
        {family + "abc", 1, family},
        // Besides characters, the name is cut at a character boundary to at most 200 bytes.
        {repeated("東", 110), 110, repeated("東", 66)},
        {repeated(family, 10), 110, repeated(family, 8)},
        {repeated("a", 199) + "é", 110, repeated("a", 110)},
        {repeated("a", 199) + "é", 300, repeated("a", 199)},
        {repeated("é", 99) + " é", 300, repeated("é", 99)},
        // Marks after a separator, a dot or a control do not save it.
        {"/\u0301etc", 110, "-\u0301etc"},
        {"a\\\u0301\u0302b", 110, "a-\u0301\u0302b"},
        {".\u0301.\u0301", 110, "fallback"},
        {".\u0301/\u0301", 110, "-\u0301"},
        {"..\u0301/..", 110, "-"},
        {"name.\u0301", 110, "name"},
        {std::string("a\0\u0301b", 5), 110, "a \u0301b"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PathGuard::safeComponent(row.name, "fallback", row.maxLength), row.expected) << row.name;
    }
}

class PathGuardTree : public ::testing::Test {
protected:
    PathGuardTree() {
        // The temporary folder may itself be reached through a link. Starting from its canonical
        // form lets the tests compare resolved paths for equality.
        base = fs::canonical(temp.path());
        root = base / "Library";
        fs::create_directories(root / "Artist");
        // The link lies beside the root and not in it, so it gives a second name for the same
        // folder.
        fs::create_directory_symlink(root, base / "link");
    }

    // Kept out of the constructor so that a test can look at a root without its marker first.
    void addMarker() {
        fs::create_directories(root / PathGuard::markerDirectory);
        std::ofstream(root / PathGuard::markerDirectory / PathGuard::markerFile) << "{}";
    }

    test::TempDir temp;
    fs::path base;
    fs::path root;
};

TEST_F(PathGuardTree, IsInsideResolvesLinksAndMissingTails) {
    // None of the files named here exists; the answer comes from the paths alone. Both arguments
    // are resolved before they are compared, and the root itself does not count as inside, however
    // it is spelt. "Library2" shows that whole components are compared and not leading text.
    const struct {
        fs::path path;
        fs::path root;
        bool expected;
    } rows[] = {
        {base / "link" / "Artist" / "a.flac", root, true}, // the file through the link
        {root / "Artist" / "a.flac", base / "link", true}, // the root through the link
        {root / "New" / "Album" / "a.flac", root, true},   // nothing of the tail exists yet
        {root, root, false},                               // not inside itself
        {root / "", root, false},
        {root / "Artist" / "..", root, false},
        {base / "link", root, false},
        {base / "Library2" / "a.flac", root, false}, // a sibling sharing a prefix
        {root / ".." / "outside.flac", root, false},
        {base, root, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PathGuard::isInside(row.path, row.root), row.expected) << row.path << " in " << row.root;
    }
}

TEST(PathGuard, SafeComponentIsAlwaysOneHarmlessComponent) {
    // Holds the separators and dots beside combining marks, because a mark joins the character
    // before it into one visible character and could hide it from a check made character by
    // character.
    const char* const pieces[] = {"/",      ".",      "..", "\\", ":",  "\u0301",
                                  "\u20DD", "\u0338", "a",  " ",  "\n", "\x7F"};
    std::size_t checked = 0;
    for (const char* a : pieces) {
        for (const char* b : pieces) {
            for (const char* c : pieces) {
                for (const char* d : pieces) {
                    const std::string name = std::string(a) + b + c + d;
                    const std::string component = PathGuard::safeComponent(name, "fallback", 110);
                    // A path equal to its own last component has no folder part.
                    EXPECT_EQ(fs::path(component).filename(), fs::path(component)) << name;
                    EXPECT_EQ(component.find('/'), std::string::npos) << name;
                    EXPECT_EQ(component.find('\0'), std::string::npos) << name;
                    EXPECT_NE(component, ".") << name;
                    EXPECT_NE(component, "..") << name;
                    // front() needs a component that is not empty; the fallback provides one when
                    // nothing of the name is left.
                    EXPECT_NE(component.front(), '.') << name;
                    ++checked;
                }
            }
        }
    }
    // Confirms that all 20736 combinations of four pieces were really tried.
    EXPECT_EQ(checked, 12u * 12 * 12 * 12);
}

// root/Artist/away leads outside: "away/.." is the outside folder, never root/Artist.
TEST_F(PathGuardTree, ALinkIsFollowedBeforeTheDotDotAfterIt) {
    fs::create_directories(base / "Outside" / "Deep");
    std::ofstream(base / "Outside" / "victim.flac") << "x";
    fs::create_directory_symlink(base / "Outside" / "Deep", root / "Artist" / "away");
    // With the marker in place, the refusal to delete below can only come from where the path
    // leads.
    addMarker();

    const fs::path escape = root / "Artist" / "away" / ".." / "victim.flac";
    EXPECT_EQ(PathGuard::resolved(escape), base / "Outside" / "victim.flac");
    EXPECT_EQ(fs::canonical(escape), base / "Outside" / "victim.flac"); // what opening it reaches
    EXPECT_FALSE(PathGuard::isInside(escape, root));
    EXPECT_FALSE(PathGuard::mayDelete(escape, root));
    // The same escape with a tail that does not exist yet, as for a file about to be written.
    EXPECT_FALSE(PathGuard::isInside(root / "Artist" / "away" / ".." / "new" / "a.flac", root));
    // From Outside/Deep, two steps up reach the base folder, and "Library" leads back into the
    // root.
    EXPECT_TRUE(PathGuard::isInside(root / "Artist" / "away" / ".." / ".." / "Library" / "a.flac", root));
}

TEST_F(PathGuardTree, ResolvedStandardisesBeforeResolving) {
    // "x" does not exist, so the ".." after it simply cancels it, while "link" is replaced by the
    // root it points to.
    EXPECT_EQ(PathGuard::resolved(base / "link" / "." / "Artist" / "x" / ".." / "y.flac"),
              root / "Artist" / "y.flac");
    EXPECT_EQ(PathGuard::resolved(base / "link" / ""), root);
    // Going up from the top folder stays there.
    EXPECT_EQ(PathGuard::resolved("/../.."), fs::path("/"));
}

// A dangling link inside the library points outside; a file created through it would land there.
TEST_F(PathGuardTree, ADanglingLinkIsJudgedByWhereItPoints) {
    // The folder exists but the targets inside it do not, so the links dangle.
    fs::create_directory(base / "Outside");
    fs::create_symlink(base / "Outside" / "new.flac", root / "Artist" / "escape.flac");
    fs::create_directory_symlink(base / "Outside" / "Missing", root / "Artist" / "escape");
    // A relative target counts from the folder that holds the link: two steps up from root/Artist
    // is the base folder.
    fs::create_symlink("../../Outside/relative.flac", root / "Artist" / "relative.flac");

    EXPECT_EQ(PathGuard::resolved(root / "Artist" / "escape.flac"), base / "Outside" / "new.flac");
    EXPECT_FALSE(PathGuard::isInside(root / "Artist" / "escape.flac", root));
    EXPECT_FALSE(PathGuard::isInside(root / "Artist" / "escape" / "a.flac", root));
    EXPECT_FALSE(PathGuard::isInside(root / "Artist" / "relative.flac", root));

    // A link to itself has no end to follow, so resolving has to give up at some point; the name
    // then counts as lying where it stands.
    fs::create_symlink(root / "Artist" / "loop", root / "Artist" / "loop");
    EXPECT_TRUE(PathGuard::isInside(root / "Artist" / "loop" / "a.flac", root)); // ends, stays in place
}

TEST_F(PathGuardTree, MayDeleteNeedsTheMarker) {
    // The file is not created, so permission to delete does not depend on its existence.
    const fs::path file = root / "Artist" / "a.flac";
    EXPECT_FALSE(PathGuard::hasMarker(root));
    EXPECT_FALSE(PathGuard::mayDelete(file, root));

    addMarker();
    EXPECT_TRUE(PathGuard::hasMarker(root));
    // The marker is found through a link to the root as well.
    EXPECT_TRUE(PathGuard::hasMarker(base / "link"));
    EXPECT_TRUE(PathGuard::mayDelete(file, root));
    // Even with the marker, the root itself and a file beside it stay protected.
    EXPECT_FALSE(PathGuard::mayDelete(root, root));
    EXPECT_FALSE(PathGuard::mayDelete(base / "other.flac", root));
}

TEST_F(PathGuardTree, AnyEntryServesAsMarker) {
    // Creates a folder where the marker file would be: what counts is that the entry exists, not
    // its kind.
    fs::create_directories(root / PathGuard::markerDirectory / PathGuard::markerFile);
    EXPECT_TRUE(PathGuard::hasMarker(root));
}

} // namespace
} // namespace lyrelle
