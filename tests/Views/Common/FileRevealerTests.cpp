/*
 * Runs FileRevealer on a private bus, once with a fake file manager registered and once with none.
 * The first test expects the file's URI to reach the manager and no folder to be opened; the
 * second expects the containing folder to go to the openFolder callback.
 */
#include "Model/PrivateBusConnections.hpp"
#include "Views/Common/FileRevealer.hpp"

#include <QDBusVirtualObject>

namespace lyrelle {
namespace {

// The file manager's D-Bus object: records what it was asked to show and answers.
class FakeFileManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Accepts any message whatever its method; returning true tells Qt that it is handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        shown.push_back(message.arguments());
        connection.send(message.createReply());
        return true;
    }

    std::vector<QVariantList> shown;
};

class FileRevealerTest : public testing::Test {
protected:
    template <class Condition> static bool waitFor(Condition condition) {
        return test::eventually(
            [&] {
                // The fake manager lives in this thread, so its messages are handled only while
                // events are processed here.
                QCoreApplication::processEvents();
                return condition();
            },
            std::chrono::seconds(20));
    }

    test::PrivateBusConnections buses;
    std::vector<QUrl> opened;
    FileRevealer::OpenURL openFolder = [this](const QUrl& folder) { opened.push_back(folder); };
};

TEST_F(FileRevealerTest, AsksTheFileManagerToShowTheFileByItsURI) {
    QDBusConnection service = buses.connect("fileManager");
    FakeFileManager manager;
    // The object goes up before the name, so whoever finds the name finds the object behind it.
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    QDBusConnection app = buses.connect("app");
    FileRevealer(app, openFolder).reveal("/musique/Un album/été #1.flac");
    ASSERT_TRUE(waitFor([&] { return !manager.shown.empty(); }));
    // Each é becomes its two UTF-8 bytes, %C3%A9, and # becomes %23, as a bare # would start a URI
    // fragment.
    EXPECT_EQ(manager.shown[0],
              (QVariantList{QStringList{"file:///musique/Un%20album/%C3%A9t%C3%A9%20%231.flac"}, QString()}));
    // A round trip after the answer: the answer has reached the application, and opened no folder.
    app.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "GetId"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.empty());
}

// No file manager is registered on this bus, so the request can't be answered and the file's
// parent folder is opened instead.
TEST_F(FileRevealerTest, OpensTheFolderWhenNoFileManagerAnswers) {
    FileRevealer(buses.connect("app"), openFolder).reveal("/musique/Un album/titre.flac");
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl::fromLocalFile("/musique/Un album")}));
}

} // namespace
} // namespace lyrelle
