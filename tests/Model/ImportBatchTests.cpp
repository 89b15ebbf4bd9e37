/*
 * Runs import batches against a server double and checks the order of the uploads, the line shown
 * for each job, and the sync and message that close a batch. A test drops URLs with enqueue(); the
 * batch lists them as jobs, sends them in turn, and syncs and speaks once if something was added.
 * Gates hold chosen uploads on the server, so a test can act at a known point of the batch. Files
 * must exist on disk before they are dropped, and outcomes and gates must be set before the upload
 * they concern.
 */
#include "Model/ImportBatch.hpp"
#include "Model/ImportService.hpp"
#include "Model/SessionFixture.hpp"
#include "ServerDouble/AdminRoutes.hpp"

#include <QThread>
#include <fstream>
#include <nlohmann/json.hpp>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using test::AdminRoutes;
using test::Answer;
using test::Gate;

constexpr const char* listenerJson =
    R"({"id":"u1","email":"ann@example.org","displayName":"Ann","role":"listener","isOwner":false})";
constexpr const char* createPath = "/api/v1/admin/uploads";

// An account's session with the server double's administration routes, files to import in a folder
// of the test, and the import service over the model.
class ImportBatchTest : public test::SessionFixture {
protected:
    // The outcome of an upload is chosen by its file name, so a test picks a verdict by naming its
    // file. A name without an entry, such as 10.flac or 2.flac, ends up added as well.
    ImportBatchTest() {
        admin.setAnalysis({"ready"});
        admin.setOutcome("added.flac", {.status = "ready", .trackTitle = "Intro"});
        admin.setOutcome("twice.flac",
                         {.status = "duplicate", .errorCode = "same_track", .trackTitle = "Intro"});
        admin.setOutcome("text.flac", {.status = "error", .errorCode = "unsupported_type"});
        admin.setOutcome("more.flac", {.status = "ready"});
    }
    // The gates open first, so that a test that stopped early leaves no request held on the
    // server. Then the batch goes before the service that made it.
    ~ImportBatchTest() override {
        for (const auto& gate : gates) {
            gate->open();
        }
        batch.reset();
        service.reset();
    }

    void open(ImportService::Options options = ImportService::Options{}) {
        // The session must be open before the service is built over the model.
        openSynced();
        service = std::make_unique<ImportService>(*model, std::move(options));
        batch = service->newBatch();
    }

    // Writes a file of `bytes` letters, creating its folders as needed, and returns its URL. A
    // name may hold a path such as "z/more.flac"; 0 bytes makes an empty file.
    QUrl file(const std::string& name, std::size_t bytes = 100) {
        const fs::path path = music / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << std::string(bytes, 'x');
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    }
    // Call it before the file is enqueued, or the upload may pass before the gate exists. The copy
    // in `gates` lets the destructor open a gate that the test left shut.
    std::shared_ptr<Gate> hold(const std::string& name) {
        auto gate = std::make_shared<Gate>();
        gates.push_back(gate);
        admin.holdCreation(name, gate);
        return gate;
    }
    void awaitSending(Gate& gate) {
        // A zero timeout turns the gate's wait into a poll, so the thread does not block inside it
        // while the batch still needs the event loop.
        waitUntil([&] { return gate.waitForWaiters(1, std::chrono::milliseconds(0)); },
                  "the upload is on its way");
    }
    // Until `count` jobs are listed, each done, and the loop has ended.
    void awaitEnd(std::size_t count) {
        waitUntil(
            [&] {
                // The count is needed too: all_of is true for an empty list, so before the files
                // are listed the other two conditions would already hold.
                return batch->jobs().size() == count && !batch->running() &&
                       std::ranges::all_of(batch->jobs(), &ImportJob::done);
            },
            "the batch ends");
    }

    // The names the uploads were created for, in order.
    std::vector<std::string> created() const {
        std::vector<std::string> names;
        for (const auto& request : server.requestsTo(createPath)) {
            // Filters by method, since one path can serve several kinds of request and a POST is
            // what creates an upload.
            if (request.method == "POST") {
                names.push_back(nlohmann::json::parse(request.body)["filename"].get<std::string>());
            }
        }
        return names;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> made;
        for (const ImportJob& job : batch->jobs()) {
            made.push_back(job.file.filename().string() + ": " + job.stateLine().toStdString());
        }
        return made;
    }
    QStringList toastTexts() const {
        QStringList texts;
        for (const Toast& toast : model->toasts()) {
            texts.append(toast.text);
        }
        return texts;
    }

    AdminRoutes admin{server, auth};
    test::TempDir music;
    std::vector<std::shared_ptr<Gate>> gates;
    std::unique_ptr<ImportService> service;
    std::shared_ptr<ImportBatch> batch;
};

TEST_F(ImportBatchTest, EachVerdictShowsInItsRowAndABatchThatAddedSyncsOnceThenSaysHowMany) {
    open();
    ASSERT_TRUE(model->account()->isAdmin());
    const std::size_t syncsBefore = syncRequests();

    // Four files give three jobs: cover.jpg is no audio file and gets no row. The rest is sent
    // sorted by name, not in the order of the drop.
    batch->enqueue({file("text.flac"), file("added.flac"), file("twice.flac"), file("cover.jpg")});
    awaitEnd(3);

    EXPECT_EQ(created(), (std::vector<std::string>{"added.flac", "text.flac", "twice.flac"}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"added.flac: Ajouté — Intro",
                                                 "text.flac: Refusé — ce n’est pas un fichier audio",
                                                 "twice.flac: Déjà dans la bibliothèque — Intro"}));
    // One added file out of three is enough for the closing sync, and the message counts that one
    // alone.
    EXPECT_EQ(syncRequests(), syncsBefore + 1);
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("1 fichier(s) ajouté(s) à la bibliothèque.")});
}

TEST_F(ImportBatchTest, ABatchWithNothingAddedNeitherSyncsNorSpeaksAndAFailedUploadDoesNotStopIt) {
    open();
    const std::size_t syncsBefore = syncRequests();
    // text.flac sorts before trace.flac and twice.flac, so holding it keeps both others waiting.
    const auto first = hold("text.flac");
    const QUrl vanishing = file("trace.flac");
    batch->enqueue({file("text.flac"), vanishing, file("twice.flac")});
    awaitSending(*first);
    // Gone by its turn: its upload fails, the next one is still sent.
    fs::remove(vanishing.toLocalFile().toStdString());
    first->open();
    awaitEnd(3);

    EXPECT_EQ(lines()[0], "text.flac: Refusé — ce n’est pas un fichier audio");
    // Just the start is compared, because the rest of the line is the reason of the failed upload.
    EXPECT_TRUE(lines()[1].starts_with("trace.flac: Échec — ")) << lines()[1];
    EXPECT_EQ(lines()[2], "twice.flac: Déjà dans la bibliothèque — Intro");
    EXPECT_EQ(syncRequests(), syncsBefore);
    EXPECT_TRUE(toastTexts().isEmpty());
}

TEST_F(ImportBatchTest, FilesDroppedDuringABatchComeAfterItsJobsAndCountInItsOneMessage) {
    open();
    const std::size_t syncsBefore = syncRequests();
    const auto first = hold("more.flac");
    batch->enqueue({file("z/more.flac")});
    awaitSending(*first);
    // The second drop is sorted within itself, 10.flac before added.flac, and appended after
    // more.flac. Equal file names could not tell the order, so all three differ.
    batch->enqueue({file("a/added.flac"), file("a/10.flac", 0)});
    waitUntil([&] { return batch->jobs().size() == 3; }, "the second drop is listed");
    EXPECT_TRUE(batch->running());
    // The list is not cleared while the batch runs.
    batch->clearFinished();
    first->open();
    awaitEnd(3);

    EXPECT_EQ(created(), (std::vector<std::string>{"more.flac", "10.flac", "added.flac"}));
    EXPECT_EQ(syncRequests(), syncsBefore + 1);
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("3 fichier(s) ajouté(s) à la bibliothèque.")});
    // An empty file was sent without a progress report, so it never showed a bar.
    EXPECT_EQ(batch->jobs()[1].total, 0);
    // The jobs follow the order of sending, so index 2 is added.flac with the 100 bytes that
    // file() writes by default.
    EXPECT_EQ(batch->jobs()[2].total, 100);

    batch->clearFinished();
    EXPECT_TRUE(batch->jobs().empty());
}

TEST_F(ImportBatchTest, FilesDroppedWhileTheClosingSyncRunsMakeTheNextBatch) {
    open();
    // Held after open(), which needs a sync of its own to finish.
    routes.hold(test::SyncRoutes::syncPath);
    batch->enqueue({file("more.flac")});
    waitUntil([&] { return routes.waitUntilHeld(1, std::chrono::milliseconds(0)); },
              "the closing sync starts");
    // The first batch has sent its files and waits in its sync, so this file is too late for that
    // batch's count.
    batch->enqueue({file("added.flac")});
    waitUntil([&] { return batch->jobs().size() == 2; }, "the second drop is listed");
    routes.release();
    awaitEnd(2);

    EXPECT_EQ(created(), (std::vector<std::string>{"more.flac", "added.flac"}));
    waitUntil([&] { return toastTexts().size() == 2; }, "each batch speaks");
    // Two messages of one file each; a file taken into the first batch would have given one
    // message of two.
    EXPECT_EQ(toastTexts(), QStringList(2, QStringLiteral("1 fichier(s) ajouté(s) à la bibliothèque.")));
}

TEST_F(ImportBatchTest, TheBatchOfAPaneThatIsGoneSendsItsFilesSyncsAndSpeaks) {
    open();
    const std::size_t syncsBefore = syncRequests();
    const auto first = hold("text.flac");
    batch->enqueue({file("text.flac"), file("added.flac")});
    awaitSending(*first);
    // Gives up the test's handle while an upload is held. The batch has to finish its work without
    // it, and as it can no longer be asked, the test waits for the message instead.
    batch.reset();
    first->open();

    waitUntil([&] { return !toastTexts().isEmpty(); }, "the batch's message");
    EXPECT_EQ(created(), (std::vector<std::string>{"added.flac", "text.flac"}));
    EXPECT_EQ(syncRequests(), syncsBefore + 1);
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("1 fichier(s) ajouté(s) à la bibliothèque.")});
}

TEST_F(ImportBatchTest, AnAccountThatIsNoAdministratorSendsNothingAndItsJobsWait) {
    // Set before open(), so that the session opens with the listener's role and not an
    // administrator's.
    auth.addSession("sess-1", "csrf-1", listenerJson);
    open();
    ASSERT_FALSE(model->account()->isAdmin());

    batch->enqueue({file("added.flac"), file("twice.flac")});
    waitUntil([&] { return batch->jobs().size() == 2; }, "the files are listed");
    // Runs the work that listing the jobs may have queued, so that an upload started by mistake
    // has its chance to show.
    QCoreApplication::processEvents();
    EXPECT_FALSE(batch->running());
    // Waiting jobs are not finished ones, so both rows stay.
    batch->clearFinished();
    EXPECT_EQ(lines(), (std::vector<std::string>{"added.flac: En attente", "twice.flac: En attente"}));
    EXPECT_TRUE(server.requestsTo(createPath).empty());
}

TEST_F(ImportBatchTest, AReplacementThatFailsSaysWhyAndOneThatSucceedsSyncs) {
    open();
    // A duplicate is the verdict that offers a replacement, and as it adds nothing it causes no
    // sync that could disturb the count taken next.
    batch->enqueue({file("twice.flac")});
    awaitEnd(1);
    const std::size_t syncsBefore = syncRequests();
    const std::uint64_t job = batch->jobs()[0].id;
    const std::string replacePath = "/api/v1/admin/uploads/" + *batch->jobs()[0].uploadID + "/replace";

    // The message in the server's error envelope is what the row shows after "Échec — ".
    admin.answerReplace(Answer::envelope(409, "locked", "Upload locked"));
    batch->replace(job);
    waitUntil([&] { return batch->jobs()[0].failed; }, "the failure shows");
    EXPECT_EQ(lines(), std::vector<std::string>{"twice.flac: Échec — Upload locked"});
    // A failed replacement leaves the job a duplicate, so the same job can be tried again below.
    EXPECT_TRUE(batch->jobs()[0].canReplace());

    admin.answerReplace(Answer::json(200, "{}"));
    batch->replace(job);
    waitUntil([&] { return !batch->jobs()[0].duplicate; }, "the replacement is asked for");
    EXPECT_EQ(lines(), std::vector<std::string>{"twice.flac: Remplacement demandé — Intro"});
    waitUntil([&] { return syncRequests() == syncsBefore + 1 && !model->syncing(); }, "one sync follows");
    // One request for the refused attempt and one for the accepted one, both for the same upload.
    EXPECT_EQ(server.requestsTo(replacePath).size(), 2U);
}

TEST_F(ImportBatchTest, FoldersAreWalkedOffTheMainThreadAndDropsKeepTheirOrder) {
    std::vector<Qt::HANDLE> walkers;
    std::mutex walking;
    // Wraps the real folder walk to note the thread it runs on. The mutex is needed because the
    // walk happens away from the test's thread.
    open({.collect = [&](const std::vector<fs::path>& roots) {
        std::lock_guard lock(walking);
        walkers.push_back(QThread::currentThreadId());
        return collectImportFiles(roots);
    }});
    file("Album/CD2/1.flac");
    // Lies in a hidden folder, which the walk skips: the two drops give two jobs, not three.
    file("Album/.cache/1.flac");
    file("Single/2.flac");
    // "Single" is dropped before "Album" although it sorts after it, so the order of the uploads
    // shows whether drops keep their turn.
    batch->enqueue({QUrl::fromLocalFile(QString::fromStdString((music / "Single").string()))});
    // The second URL is no local file and adds no job.
    batch->enqueue({QUrl::fromLocalFile(QString::fromStdString((music / "Album").string())),
                    QUrl(QStringLiteral("https://example.org/3.flac"))});
    awaitEnd(2);

    EXPECT_EQ(created(), (std::vector<std::string>{"2.flac", "1.flac"}));
    std::lock_guard lock(walking);
    // One walk for each drop. An assertion, so that the loop below cannot pass on an empty list.
    ASSERT_EQ(walkers.size(), 2U);
    for (const Qt::HANDLE walker : walkers) {
        EXPECT_NE(walker, QThread::currentThreadId());
    }
}

} // namespace
} // namespace lyrelle
