/*
 * Checks through one table which text uploadErrorText picks from an optional code and an optional
 * detail.
 */
#include "Model/UploadErrorText.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

// toStdString encodes as UTF-8, so accents and the curly apostrophe compare byte for byte with the
// literals.
std::string text(const QString& value) {
    return value.toStdString();
}

TEST(UploadErrorTextTest, KnownCodesHaveTheirTextOthersFallBackToTheDetailThenTheCode) {
    struct Row {
        std::optional<std::string> code;
        std::optional<std::string> detail;
        const char* text;
    };
    // The code's own text wins: "not_audio" drops the detail "ignored". "corrupt_tags" has no
    // text, so its detail shows, or the code itself without one.
    const Row rows[] = {
        {"not_audio", "ignored", "ce n’est pas un fichier audio"},
        {"unsupported_type", std::nullopt, "ce n’est pas un fichier audio"},
        {"undecodable", std::nullopt, "fichier audio illisible"},
        {"no_audio_stream", "ignored", "fichier audio illisible"},
        {"file_too_large", std::nullopt, "fichier trop volumineux"},
        {"quota_exceeded", std::nullopt, "quota de la bibliothèque atteint"},
        {"disk_full", std::nullopt, "espace insuffisant sur le cluster"},
        // Compared as exact text.
        {"Disk_Full", std::nullopt, "Disk_Full"},
        {"corrupt_tags", "Tags illisibles", "Tags illisibles"},
        {"corrupt_tags", std::nullopt, "corrupt_tags"},
        {std::nullopt, "détail seul", "détail seul"},
        {std::nullopt, std::nullopt, "erreur inconnue"},
    };
    for (const Row& row : rows) {
        // The code is printed on failure because rows share expected texts.
        EXPECT_EQ(text(uploadErrorText(row.code, row.detail)), row.text) << row.code.value_or("(none)");
    }
}

} // namespace
} // namespace lyrelle
