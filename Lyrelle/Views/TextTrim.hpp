#pragma once

#include <QString>

namespace lyrelle::TextTrim {

// `text` without the spaces and tabs at both ends: tab and every Unicode space separator (Zs),
// no-break and ideographic spaces included; line breaks stay.
QString spacesAndTabs(const QString& text);

} // namespace lyrelle::TextTrim
