/*
 * Checks how a flat, store-ordered vector of downloads becomes section headers and rows, and which
 * signals a change sends to the views. The tests build a vector with queue(), give it to
 * setItems() and read the rows back through data(), mostly as the strings shape() makes. Live
 * progress goes in separately through setLive(), and the model joins it to the rows by track id.
 * Headers take row numbers too, so the first item of a filled list is at row 1.
 */
#include "Views/Downloads/DownloadListModel.hpp"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using Section = DownloadListModel::Section;

DownloadItem item(std::string id, DownloadState state) {
    return DownloadItem{.trackID = std::move(id), .title = "Titre", .state = state, .bytesTotal = 1000};
}

// The store's order: running, queued, paused, failed, done.
std::vector<DownloadItem> queue(int running, int queued, int paused, int failed, int done) {
    std::vector<DownloadItem> items;
    // Ids count from 0 within each prefix: queue(2, 1, 0, 0, 0) gives r0, r1, q0. The calls below
    // keep the store's order, which the expected row numbers rely on.
    const auto add = [&](const char* prefix, int count, DownloadState state) {
        for (int k = 0; k < count; ++k) {
            items.push_back(item(prefix + std::to_string(k), state));
        }
    };
    add("r", running, DownloadState::downloading);
    add("q", queued, DownloadState::queued);
    add("p", paused, DownloadState::paused);
    add("f", failed, DownloadState::failed);
    add("d", done, DownloadState::done);
    return items;
}

QString role(const DownloadListModel& model, int row, int role) {
    return model.data(model.index(row), role).toString();
}

// Each row as "header title" or the item's track id.
QStringList shape(const DownloadListModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        // A header without a trailing action keeps the separating space, hence "# En cours " in
        // the expected lists.
        rows.append(role(model, row, DownloadListModel::kindRole) == "header"
                        ? "# " + role(model, row, DownloadListModel::headerTitleRole) + " " +
                              role(model, row, DownloadListModel::trailingRole)
                        : role(model, row, DownloadListModel::trackIdRole));
    }
    return rows;
}

TEST(DownloadListModelTest, SectionsShowOnlyWhenTheyHoldItemsUnderTheirHeaders) {
    DownloadListModel model;
    // Paused downloads have no section of their own: p0 follows q0 under "En attente", so five
    // states make four headers.
    model.setItems(queue(1, 1, 1, 1, 1));
    EXPECT_EQ(shape(model), (QStringList{"# En cours ", "r0", "# En attente ", "q0", "p0", "# Échecs retryAll",
                                         "f0", "# Terminés (1) deleteAll", "d0"}));
    EXPECT_TRUE(model.anyQueued());

    model.setItems(queue(0, 0, 2, 0, 0));
    EXPECT_EQ(shape(model), (QStringList{"# En attente ", "p0", "p1"}));
    EXPECT_FALSE(model.anyQueued()) << "paused ones do not count";
    EXPECT_EQ(model.item(0), nullptr) << "a header";
    EXPECT_EQ(model.item(2)->trackID, "p1");

    model.setItems({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(DownloadListModelTest, OnlyTheFirstFourHundredFinishedDownloadsAreShownButAllCount) {
    DownloadListModel model;
    // The limit concerns rows only. With the header at row 0, row 400 is d399; d400 has no row,
    // yet the title, count() and doneIDs() include it.
    model.setItems(queue(0, 0, 0, 0, 401));
    EXPECT_EQ(model.rowCount(), 401) << "the header and 400 rows";
    EXPECT_EQ(role(model, 0, DownloadListModel::headerTitleRole), "Terminés (401)");
    EXPECT_EQ(role(model, 400, DownloadListModel::trackIdRole), "d399");
    EXPECT_EQ(model.count(Section::done), 401u);
    EXPECT_EQ(model.doneIDs().size(), 401u);
    EXPECT_EQ(model.doneIDs().back(), "d400");
}

// Loads in a row as the queue moves on: what the views are told (rows removed and inserted, never a
// reset once rows show) rebuilds the new list from the old one, and touches only the rows that moved,
// however long the waiting list.
TEST(DownloadListModelTest, ALoadMovesOnlyTheRowsThatChanged) {
    // Returns the list with one download in a new state. The id must be in the list, because the
    // result of the search is dereferenced directly.
    const auto moved = [](std::vector<DownloadItem> items, const char* id, DownloadState state) {
        const auto found = std::ranges::find(items, std::string(id), &DownloadItem::trackID);
        // Copied first, since erase() shifts the later elements and invalidates the iterator.
        DownloadItem item = *found;
        item.state = state;
        items.erase(found);
        // Where the store puts it: first of its section.
        const auto rank = [](DownloadState s) { return s == DownloadState::paused ? 2 : int(s == DownloadState::done ? 4 : s == DownloadState::failed ? 3 : s == DownloadState::queued ? 1 : 0); };
        // The first rank that is not lower marks the start of the section, or the place of an
        // empty one. When r1 fails (rank 3), the remaining ranks run 0, 1…, 4…, so it lands just
        // before the done ones.
        items.insert(std::ranges::find_if(items, [&](const DownloadItem& other) { return rank(other.state) >= rank(state); }), item);
        return items;
    };
    std::vector<DownloadItem> start = queue(2, 1000, 0, 0, 400);
    // r0 leaves one section for another and so does q0, which makes four rows. The done section
    // then holds 401, so d399 drops off its end: five.
    std::vector<DownloadItem> finished = moved(moved(start, "r0", DownloadState::done), "q0", DownloadState::downloading);
    // One row removed from the running section, then a new header and r1 inserted under it: three.
    std::vector<DownloadItem> failed = moved(finished, "r1", DownloadState::failed);
    // q0 enters the done rows and pushes d398 out of the 400 shown: 2. The running section loses
    // its header and q0 (2), the waiting one its header and q1 to q999 (1000), the failed one its
    // header and r1 (2): 1006 in all.
    std::vector<DownloadItem> drained = moved(failed, "q0", DownloadState::done);
    std::erase_if(drained, [](const DownloadItem& item) { return item.state != DownloadState::done; });
    const struct {
        const char* name;
        std::vector<DownloadItem> items;
        int touched; // rows removed plus rows inserted
    } loads[] = {
        {"r0 done, q0 starts; the 401st done is no longer shown", finished, 5},
        {"r1 fails: a section comes", failed, 3},
        {"q0 done, the others gone: sections go", drained, 2 + 1000 + 2 + 2},
        {"nothing changed", drained, 0},
    };

    DownloadListModel model;
    // In Fatal mode the tester aborts the run as soon as the model's signals and its contents
    // disagree.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setItems(start);
    // What a view would hold if it knew only the signals; it is never reloaded from the model as a
    // whole.
    QStringList mirror = shape(model);
    int touched = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        // Going upwards puts each new row at its final index. The model is read from inside the
        // signal, so it must already answer for the inserted rows at that moment.
        for (int row = first; row <= last; ++row) {
            mirror.insert(row, shape(model).at(row));
        }
        touched += last - first + 1;
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
        mirror.remove(first, last - first + 1);
        touched += last - first + 1;
    });
    // Watched only from here, after the first fill.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    for (const auto& load : loads) {
        touched = 0;
        model.setItems(load.items);
        const QStringList now = shape(model);
        // Header titles change in place.
        for (int row = 0; row < now.size() && row < mirror.size(); ++row) {
            // A title such as "Terminés (400)" becomes "Terminés (401)" without any row moving.
            // Only a header facing a header is refreshed, so a misplaced one still fails the
            // comparison.
            if (mirror[row].startsWith("# ") && now[row].startsWith("# ")) {
                mirror[row] = now[row];
            }
        }
        EXPECT_EQ(mirror, now) << load.name;
        EXPECT_EQ(touched, load.touched) << load.name;
    }
    EXPECT_EQ(reset.count(), 0);
}

TEST(DownloadListModelTest, ProgressChangesOnlyTheRowsOfTheTransfersItConcerns) {
    DownloadListModel model;
    // Rows: header 0, r0 and r1 at 1 and 2, header 3, q0 to q2 at 4 to 6, header 7, then d0 to
    // d399.
    model.setItems(queue(2, 3, 0, 0, 401));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // r1 starts reporting, then q2 (queued back by a pause-all a moment ago), then r1 changes alone,
    // then r1 ends; "d400" is not shown and "zz" is not listed.
    const std::map<std::string, LiveProgress> steps[] = {
        {{"r1", {10, 1000, 5}}},
        {{"r1", {10, 1000, 5}}, {"q2", {1, 1000, 0}}, {"d400", {1, 2, 0}}, {"zz", {1, 2, 0}}},
        {{"r1", {20, 1000, 5}}, {"q2", {1, 1000, 0}}, {"d400", {1, 2, 0}}, {"zz", {1, 2, 0}}},
        {{"q2", {1, 1000, 0}}},
    };
    // An unchanged entry announces nothing, so the second step names only q2. In the last one r1
    // announces its row by losing its entry, while "d400" and "zz" leave silently.
    const std::vector<int> announced[] = {{2}, {6}, {2}, {2}};
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        changed.clear();
        model.setLive(steps[step]);
        std::vector<int> rows;
        for (const QList<QVariant>& signal : changed) {
            EXPECT_EQ(signal[0].toModelIndex(), signal[1].toModelIndex());
            rows.push_back(signal[0].toModelIndex().row());
        }
        EXPECT_EQ(rows, announced[step]) << "step " << step;
    }
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(model.data(model.index(6), DownloadListModel::liveRole).toBool());
    EXPECT_FALSE(model.data(model.index(2), DownloadListModel::liveRole).toBool()) << "r1 ended";
    EXPECT_EQ(role(model, 2, DownloadListModel::statusRole), "Démarrage…");
}

TEST(DownloadListModelTest, ALoadKeepsTheLiveEntries) {
    DownloadListModel model;
    // The entry arrives before its row exists and must wait in the model: 500 of 1000 bytes then
    // gives 0.5.
    model.setLive({{"r0", {500, 1000, 2000}}});
    model.setItems(queue(1, 0, 0, 0, 0));
    EXPECT_TRUE(model.data(model.index(1), DownloadListModel::liveRole).toBool());
    EXPECT_DOUBLE_EQ(model.data(model.index(1), DownloadListModel::progressRole).toDouble(), 0.5);
}

} // namespace
} // namespace lyrelle
