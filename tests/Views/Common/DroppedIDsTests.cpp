/*
 * Checks how dropped text is split into ids, and the limits on an id's length and on their number.
 */
#include "Views/Common/DroppedIDs.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

TEST(DroppedIDsTest, DroppedTextGivesOneCandidateIdPerLineWithinLimits) {
    const QString longest(maxIDLength, 'x');
    // In the last case but one, longest plus y is one character over maxIDLength and is dropped
    // whole, not cut, while exactly maxIDLength passes.
    const std::pair<QString, QStringList> cases[] = {
        {"t1", {"t1"}}, {"t1\nzz\r\nt2\n", {"t1", "zz", "t2"}},           {"\n \n\t\n", {}},
        {"", {}},       {longest + "y\nt1\n" + longest, {"t1", longest}}, {"t1 ' OR 1=1", {"t1 ' OR 1=1"}},
    };
    for (const auto& [text, ids] : cases) {
        EXPECT_EQ(droppedIDs(text), ids) << text.left(40).toStdString();
    }
    QStringList many;
    for (int i = 0; i < maxDroppedIDs + 10; ++i) {
        many.append("t" + QString::number(i));
    }
    // With ten lines too many, the front of the list is kept.
    const QStringList kept = droppedIDs(many.join('\n'));
    ASSERT_EQ(kept.size(), maxDroppedIDs);
    EXPECT_EQ(kept.back(), many[maxDroppedIDs - 1]);
}

} // namespace
} // namespace lyrelle
