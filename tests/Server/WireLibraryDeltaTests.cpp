/*
 * Decodes stored sync pages into WireLibraryDelta and checks both what is tolerated and what is
 * refused. Optional values may be missing or null and unknown keys are skipped, but a fault in a
 * required value or a wrong type makes the whole page fail. The rejected rows go through
 * expectRejected(), which compares the path and the reason of the error.
 */
#include "Server/WireLibraryDelta.hpp"
#include "WireTestSupport.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using test::decodeWireFixture;

TEST(WireLibraryDelta, DecodesAFullPageWithOptionalsMissingOrNullAndUnknownKeysIgnored) {
    const auto page = decodeWireFixture<WireLibraryDelta>("library-delta-full.json");
    EXPECT_EQ(page.since, 0);
    EXPECT_EQ(page.rev, 57);
    EXPECT_TRUE(page.more);
    EXPECT_EQ(page.counts, (WireCounts{2, 3, 4}));

    // The size checks are assertions that stop the test, because the lines after them index into
    // the lists.
    ASSERT_EQ(page.artists.size(), 2u);
    EXPECT_EQ(page.artists[1].name, "森川 陽");
    EXPECT_EQ(page.artists[1].rev, 4);

    ASSERT_EQ(page.albums.size(), 3u);
    const auto& dated = page.albums[0];
    EXPECT_EQ(dated.year, 1905);
    EXPECT_EQ(dated.artworkId, "art1");
    EXPECT_EQ(dated.genre, "Classique");
    // The fraction .678 has no exact binary form, so this comparison allows a tiny rounding
    // difference; the whole seconds below are compared exactly.
    EXPECT_DOUBLE_EQ(dated.createdAt.secondsSince1970, 1704164645.678);
    // Both albums must read as having no value, so a caller cannot tell a missing key from a null
    // one.
    for (const auto& yearless : {page.albums[1], page.albums[2]}) {
        SCOPED_TRACE(yearless.id);
        EXPECT_EQ(yearless.year, std::nullopt);
        EXPECT_EQ(yearless.artworkId, std::nullopt);
        EXPECT_EQ(yearless.genre, std::nullopt);
    }
    // Whole seconds, and an offset naming the same instant.
    EXPECT_EQ(page.albums[1].createdAt.secondsSince1970, 1704164645);
    EXPECT_EQ(page.albums[2].createdAt, page.albums[1].createdAt);

    ASSERT_EQ(page.tracks.size(), 4u);
    const auto& full = page.tracks[0];
    // The number's value decides, not its notation: an integral float passes here, while the
    // fractional duration in the rejected rows fails.
    EXPECT_EQ(full.durationMs, 301000) << "an integral float is an integer";
    EXPECT_EQ(full.trackNo, 3);
    EXPECT_EQ(full.sampleRate, 96000);
    EXPECT_EQ(full.webPlayable, "yes");
    EXPECT_EQ(full.compatState, "ready");
    ASSERT_TRUE(full.file.has_value());
    EXPECT_EQ(full.file->assetId, "as1");
    ASSERT_TRUE(full.file->sha256.has_value());
    EXPECT_EQ(full.file->sha256->size(), 64u);
    EXPECT_EQ(full.file->sizeBytes, 52428800);
    EXPECT_EQ(full.file->mime, "audio/flac");
    ASSERT_TRUE(full.compat.has_value());
    EXPECT_EQ(full.compat->sizeBytes, 4100000);
    // The checksum is optional in each file entry separately: the original has one here, and the
    // compat entry of the same track does not.
    EXPECT_EQ(full.compat->sha256, std::nullopt);

    const auto& withoutFile = page.tracks[1];
    EXPECT_EQ(withoutFile.file, std::nullopt);
    EXPECT_EQ(withoutFile.compat, std::nullopt);
    EXPECT_EQ(withoutFile.trackNo, std::nullopt);
    EXPECT_EQ(withoutFile.lyricsState, std::nullopt);

    // A null file gives an empty optional, as a missing one does, and not a file entry with empty
    // fields.
    const auto& nullFile = page.tracks[2];
    EXPECT_FALSE(nullFile.file.has_value());
    EXPECT_FALSE(nullFile.compat.has_value());
    EXPECT_EQ(nullFile.year, std::nullopt);

    const auto& minimalFile = page.tracks[3];
    ASSERT_TRUE(minimalFile.file.has_value());
    EXPECT_EQ(minimalFile.file->sha256, std::nullopt);
    EXPECT_EQ(minimalFile.file->mime, std::nullopt);
    // Zero is a size that was read, not a default for a missing one: a file without sizeBytes is
    // among the rejected pages.
    EXPECT_EQ(minimalFile.file->sizeBytes, 0);

    ASSERT_EQ(page.deleted.size(), 4u);
    // The kind stays plain text, so a tombstone of a kind the client does not know cannot make the
    // page fail.
    EXPECT_EQ(page.deleted[3].kind, "playlist") << "an unknown kind decodes";
    EXPECT_EQ(page.deleted[3].rev, 53);
}

TEST(WireLibraryDelta, DecodesAnEmptyPage) {
    const auto page = decodeWireFixture<WireLibraryDelta>("library-delta-empty.json");
    EXPECT_EQ(page.since, 42);
    // With nothing new, the revision equals the since value and more is false, so a pull that
    // follows "more" stops here.
    EXPECT_EQ(page.rev, 42);
    EXPECT_FALSE(page.more);
    EXPECT_TRUE(page.artists.empty() && page.albums.empty() && page.tracks.empty() && page.deleted.empty());
}

TEST(WireLibraryDelta, OneFaultAnywhereRejectsTheWholePage) {
    // Paths start at the page's root, with list positions in brackets, so
    // "tracks[0].file.sizeBytes" names one value of the first track. A null in a required place is
    // reported as missing, as discNo and tracks show, and a number too large for an integer has
    // its own reason, apart from a fractional one.
    const test::RejectedPage rows[] = {
        {"library-delta-track-without-webPlayable.json", "tracks[0].webPlayable", "missing required value"},
        {"library-delta-track-without-compatState.json", "tracks[0].compatState", "missing required value"},
        {"library-delta-track-null-discNo.json", "tracks[0].discNo", "missing required value"},
        {"library-delta-track-fractional-duration.json", "tracks[0].durationMs",
         "expected integer, got a fraction or an out-of-range number"},
        {"library-delta-track-huge-duration.json", "tracks[0].durationMs", "integer out of range"},
        {"library-delta-track-text-year.json", "tracks[0].year", "expected integer"},
        {"library-delta-file-without-size.json", "tracks[0].file.sizeBytes", "missing required value"},
        {"library-delta-album-date-only.json", "albums[0].createdAt", "bad date 2024-01-02"},
        {"library-delta-artist-without-name.json", "artists[0].name", "missing required value"},
        {"library-delta-tombstone-numeric-id.json", "deleted[0].id", "expected string"},
        {"library-delta-more-as-text.json", "more", "expected boolean"},
        {"library-delta-without-counts.json", "counts", "missing required value"},
        {"library-delta-null-tracks.json", "tracks", "missing required value"},
    };
    for (const auto& row : rows) {
        test::expectRejected<WireLibraryDelta>(row);
    }
}

} // namespace
} // namespace lyrelle
