/*
 * Checks the rules that turn a server's health report, its uploads and a failed request into the
 * texts, tints and icons of the status pane. Most tests start from the double's full report,
 * change the part under test and compare the cards that `healthCards` returns. Upload rows are
 * built with an explicit locale and time zone, so their dates do not depend on the machine. Much
 * of the work is on the edges: missing figures, numbers too large for an integer, and lists that
 * are too long.
 */
#include "Library/Format.hpp"
#include "Server/APIError.hpp"
#include "ServerDouble/AdminRoutes.hpp"
#include "Views/Admin/ServerStatusRules.hpp"
#include "Views/Common/ByteCountText.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace lyrelle {
namespace {

using namespace ServerStatusRules;

// Parsed anew at each call, so a test can alter its copy without touching another's.
ServerHealth fullHealth() {
    return ServerHealth::fromJson(Json::parse(test::AdminRoutes::fullHealth));
}

std::vector<QString> textsOf(const Card& card) {
    std::vector<QString> texts;
    for (const Line& line : card.lines) {
        texts.push_back(line.text);
    }
    return texts;
}

TEST(ServerStatusRulesTest, AFullReportFillsTheThreeCards) {
    // The order is fixed: storage, library, processing. Other tests reach the cards by index 0, 1
    // and 2.
    const auto [storage, library, processing] = healthCards(fullHealth());

    EXPECT_EQ(storage.title, "Stockage");
    EXPECT_TRUE(storage.good);
    EXPECT_EQ(storage.summary, "Disponible");
    ASSERT_TRUE(storage.usedShare.has_value());
    // The share used, not the share free: (2000 - 1200) / 2000 billion bytes gives 0.4.
    EXPECT_DOUBLE_EQ(*storage.usedShare, 0.4);
    // The order counts, as the vectors are compared whole. "other" appears under its own key,
    // while the other kinds of file have a French label.
    EXPECT_EQ(storage.lines,
              (std::vector<Line>{
                  {byteCountText(1'200'000'000'000) + " libres sur " + byteCountText(2'000'000'000'000)},
                  {"Bibliothèque : " + byteCountText(510'000'000'000)},
                  {"Originaux : 1234 fichiers, " + byteCountText(450'000'000'000), Tint::tertiary},
                  {"Rendus AAC : 20 fichiers, " + byteCountText(2'000'000'000), Tint::tertiary},
                  {"Pochettes : 300 fichiers, " + byteCountText(150'000'000), Tint::tertiary},
                  {"Vignettes : 900 fichiers, " + byteCountText(20'000'000), Tint::tertiary},
                  {"other : 1 fichiers, " + byteCountText(10), Tint::tertiary},
              }));

    EXPECT_EQ(library.title, "Bibliothèque");
    EXPECT_TRUE(library.good);
    EXPECT_EQ(library.summary, "1234 titres");
    EXPECT_FALSE(library.usedShare.has_value());
    EXPECT_EQ(library.lines, (std::vector<Line>{{"98 albums · 40 artistes"},
                                                {"Durée totale : 100 h 0 min"},
                                                {"1 rendus en erreur", Tint::orange}}));

    EXPECT_EQ(processing.title, "Traitement");
    EXPECT_TRUE(processing.good);
    EXPECT_EQ(processing.summary, "Actif");
    EXPECT_EQ(processing.lines, (std::vector<Line>{{"Dernier signe de vie il y a 42 s"},
                                                   {"Paroles : local"},
                                                   {"Sauvegarde : dernière le 2025-01-02"}}));
}

TEST(ServerStatusRulesTest, StorageShowsItsShareOnlyWithAFreeFigureAndAPositiveTotal) {
    struct Case {
        const char* name;
        std::optional<double> free;
        std::optional<double> total;
        std::optional<double> share;
    };
    // The share is (total - free) / total, held at 0 from below. 3e12 free of 2e12 would give -0.5
    // and reads 0.0; 0 free of 1e9 gives 1.0. A total of 0 gives no share rather than a division
    // by zero.
    for (const Case& each : {
             Case{"no free figure", std::nullopt, 2e12, std::nullopt},
             Case{"no total", 1e12, std::nullopt, std::nullopt},
             Case{"a total of 0", 0.0, 0.0, std::nullopt},
             Case{"more free than total", 3e12, 2e12, 0.0},
             Case{"full", 0.0, 1e9, 1.0},
         }) {
        SCOPED_TRACE(each.name);
        ServerHealth health = fullHealth();
        health.storage.freeBytes = each.free;
        health.storage.totalBytes = each.total;
        // Unavailable in every case, which shows that the share follows the figures and not the
        // availability.
        health.storage.available = false;
        const Card storage = healthCards(health)[0];
        EXPECT_EQ(storage.usedShare, each.share);
        EXPECT_EQ(storage.summary, "Indisponible");
        EXPECT_FALSE(storage.good);
        const std::vector<QString> texts = textsOf(storage);
        const bool freeLine = texts.front().contains(" libres sur ");
        // The line and the share appear together in these cases. Without the line, the library's
        // size moves up to first place, which is why the index and the count below depend on it.
        EXPECT_EQ(freeLine, each.share.has_value());
        EXPECT_EQ(texts[freeLine ? 1 : 0], "Bibliothèque : " + byteCountText(510'000'000'000));
        EXPECT_EQ(texts.size(), freeLine ? 7U : 6U);
    }
}

TEST(ServerStatusRulesTest, LibraryAndProcessingLinesFollowTheReport) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as none of the lambdas captures anything.
        void (*change)(ServerHealth&);
        int card;
        std::vector<Line> lines;
        bool good = true;
    };
    // What the cases pin down: zero counts drop their line; a duration just under a minute reads
    // "1 min", not 0; lyrics switched off win over the mode reported; a missing backup is orange,
    // but the same "non configurée" line is plain when a last backup is reported. The card turns
    // bad with the worker, not with the backup. A last backup whose text is shorter than a date,
    // "hier", is shown whole.
    const std::vector<Case> cases{
        {"pending renditions, no errors",
         [](ServerHealth& health) {
             health.library.renditionsPending = 3;
             health.library.renditionErrors = 0;
         },
         1,
         {{"98 albums · 40 artistes"}, {"Durée totale : 100 h 0 min"}, {"3 rendus en préparation"}}},
        {"a short library",
         [](ServerHealth& health) {
             health.library.durationMs = 59'999.9;
             health.library.renditionErrors = 0;
         },
         1,
         {{"98 albums · 40 artistes"}, {"Durée totale : 1 min"}}},
        {"a worker never seen, lyrics off whatever the mode, no backup yet",
         [](ServerHealth& health) {
             health.worker = {.ok = false, .ageSec = std::nullopt};
             health.lyrics.configured = false;
             health.backup.last.reset();
         },
         2,
         {{"Aucun signe de vie"}, {"Paroles : désactivées"}, {"Sauvegarde : jamais faite", Tint::orange}},
         false},
        {"backups not configured",
         [](ServerHealth& health) {
             health.backup.configured = false;
             health.backup.last.reset();
         },
         2,
         {{"Dernier signe de vie il y a 42 s"},
          {"Paroles : local"},
          {"Sauvegarde : non configurée", Tint::orange}}},
        {"backups not configured, a last one reported",
         [](ServerHealth& health) { health.backup.configured = false; },
         2,
         {{"Dernier signe de vie il y a 42 s"}, {"Paroles : local"}, {"Sauvegarde : non configurée"}}},
        {"a last backup with a short timestamp text",
         [](ServerHealth& health) { health.backup.last = ServerHealth::Backup::Last{"hier"}; },
         2,
         {{"Dernier signe de vie il y a 42 s"}, {"Paroles : local"}, {"Sauvegarde : dernière le hier"}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case starts from a fresh full report, so no change carries over to the next.
        ServerHealth health = fullHealth();
        each.change(health);
        const Card card = healthCards(health)[std::size_t(each.card)];
        EXPECT_EQ(card.lines, each.lines);
        EXPECT_EQ(card.good, each.good);
    }
}

TEST(ServerStatusRulesTest, FiguresOutsideTheIntegerRangeReadAsADash) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        QString bytes;
        QString duration;
    };
    // The cases sit on the edges of a 64-bit integer. 9223372036854774784 is the largest double
    // below 2^63 and still converts; 2^63 itself does not, and reads as a dash. -2^63 does fit,
    // but its byte text is that of 0. 1536.9 loses its fraction and does not round up. NaN and the
    // infinities have no integer value at all.
    for (const Case& each : {
             Case{1536.9, byteCountText(1536), QString::fromStdString(Format::longDuration(1536))},
             Case{-9223372036854775808.0, byteCountText(0),
                  QString::fromStdString(Format::longDuration(INT64_MIN))},
             Case{9223372036854774784.0, byteCountText(9223372036854774784),
                  QString::fromStdString(Format::longDuration(9223372036854774784))},
             Case{9223372036854775808.0, "—", "—"},
             Case{-1e19, "—", "—"},
             Case{infinity, "—", "—"},
             Case{-infinity, "—", "—"},
             Case{std::numeric_limits<double>::quiet_NaN(), "—", "—"},
         }) {
        SCOPED_TRACE(each.value);
        EXPECT_EQ(byteText(each.value), each.bytes);
        EXPECT_EQ(durationText(each.value), each.duration);
    }

    ServerHealth health = fullHealth();
    // Unlike a missing figure, an infinite one keeps its line, with a dash in its place, while the
    // share is dropped.
    health.storage.freeBytes = infinity;
    health.library.durationMs = std::numeric_limits<double>::quiet_NaN();
    const auto cards = healthCards(health);
    EXPECT_EQ(cards[0].usedShare, std::nullopt);
    EXPECT_EQ(cards[0].lines[0].text, "— libres sur " + byteCountText(2'000'000'000'000));
    EXPECT_EQ(cards[1].lines[1].text, "Durée totale : —");
}

TEST(ServerStatusRulesTest, UploadRowsTellTheOutcomeAndStopAtForty) {
    const QLocale french("fr_FR");
    // One hour ahead of UTC in January, so the 03:04 set below is expected as 04:04.
    const QTimeZone paris("Europe/Paris");
    const auto upload = [](std::string status, std::optional<std::string> title = std::nullopt) {
        ServerUpload made;
        made.id = "up-1";
        made.filename = "01 Aube.flac";
        made.status = std::move(status);
        // Set whatever the status, so the rows that are not errors also show that the code is
        // ignored there.
        made.errorCode = "unsupported_type";
        made.trackTitle = std::move(title);
        // 2 January 2025, 03:04:05 UTC.
        made.updatedAt = Timestamp{1735787045.678};
        return made;
    };
    struct Case {
        ServerUpload upload;
        const char* symbol;
        Tint tint;
        QString detail;
    };
    // The detail is the track's title, or the raw status without one. An error gives its reason
    // even when a title is known, and a duplicate names the title if there is one. Any status
    // other than ready, error or duplicate gets the orange clock.
    for (const Case& each : {
             Case{upload("ready", "Aube"), "checkmark.circle.fill", Tint::green, "Aube"},
             Case{upload("ready"), "checkmark.circle.fill", Tint::green, "ready"},
             Case{upload("error", "Aube"), "xmark.octagon.fill", Tint::red, "ce n’est pas un fichier audio"},
             Case{upload("duplicate", "Aube"), "doc.on.doc.fill", Tint::orange, "doublon de « Aube »"},
             Case{upload("duplicate"), "doc.on.doc.fill", Tint::orange, "doublon"},
             Case{upload("processing", "Aube"), "clock", Tint::orange, "Aube"},
             Case{upload("processing"), "clock", Tint::orange, "processing"},
             Case{upload("cancelled"), "clock", Tint::orange, "cancelled"},
         }) {
        SCOPED_TRACE(each.upload.status);
        EXPECT_EQ(uploadRow(each.upload, french, paris), (UploadRow{.id = "up-1",
                                                                    .symbol = each.symbol,
                                                                    .tint = each.tint,
                                                                    .fileName = "01 Aube.flac",
                                                                    .detail = each.detail,
                                                                    .date = "2 janv. 2025, 04:04"}));
    }

    std::vector<ServerUpload> many;
    // Five times the limit, with numbered ids, so the checks below tell that the first forty are
    // kept, in their order, and not the last.
    for (int index = 0; index < 200; ++index) {
        many.push_back(upload("ready"));
        many.back().id = "up-" + std::to_string(index);
    }
    const auto rows = uploadRows(many, french, paris);
    ASSERT_EQ(rows.size(), 40U);
    EXPECT_EQ(rows.front().id, "up-0");
    EXPECT_EQ(rows.back().id, "up-39");
    // A list shorter than the limit is neither cut nor padded.
    EXPECT_EQ(uploadRows({many.begin(), many.begin() + 3}, french, paris).size(), 3U);
}

TEST(ServerStatusRulesTest, AFailureLineNamesTheCause) {
    // The exception is passed as a pointer made without a throw. Being offline or signed out has a
    // fixed wording.
    EXPECT_EQ(failureLine(std::make_exception_ptr(APIError::offline())),
              "État du serveur indisponible : serveur injoignable");
    EXPECT_EQ(failureLine(std::make_exception_ptr(APIError::unauthenticated())),
              "État du serveur indisponible : session expirée");
    // An HTTP error shows the server's own message, leaving out the status and the code.
    EXPECT_EQ(failureLine(std::make_exception_ptr(APIError::http(503, "maintenance", "En maintenance"))),
              "État du serveur indisponible : En maintenance");
}

} // namespace
} // namespace lyrelle
