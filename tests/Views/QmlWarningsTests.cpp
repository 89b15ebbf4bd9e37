/*
 * Proves that the message handler the view tests run under turns QML warnings into test failures.
 * One window holds three faulty items; each fault is set off while gtest's failure reports are
 * diverted into an array, which must then hold a single failure with the expected text. Nothing
 * here installs the handler, so it has to be in place before the test runs.
 */
#include "Views/ViewFixture.hpp"

#include <QLoggingCategory>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

namespace lyrelle {
namespace {

using QmlWarningsTest = test::ViewFixture;

// What the view tests' main installs: each kind of QML warning fails the running test, with its
// text; a warning of Qt itself does not.
TEST_F(QmlWarningsTest, EveryKindOfQmlWarningFailsTheTestThatPrintsIt) {
    // No fault shows while loading. In the loop item, b is 0 and a is 1 as long as `on` is false;
    // setting it makes each depend on the other.
    QQuickWindow& shown = scene(R"(
        Window {
            width: 200; height: 200
            MouseArea {
                objectName: "typeError"; width: 100; height: 100
                onClicked: missing.call()
            }
            Item {
                objectName: "loop"
                property int a: b + 1
                property int b: on ? a + 1 : 0
                property bool on
            }
            Item { objectName: "script"; function say() { console.warn("attention") } }
        })");
    struct Row {
        const char* kind;
        std::function<void()> print;
        const char* shows;
    };
    const Row rows[] = {
        {"an error in a handler",
         [&] { QTest::mouseClick(&shown, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50)); },
         "ReferenceError: missing is not defined"},
        {"a binding loop", [&] { find(&shown, "loop")->setProperty("on", true); }, "Binding loop detected"},
        {"a script's warning", [&] { QMetaObject::invokeMethod(find(&shown, "script"), "say"); }, "attention"},
    };
    for (const Row& row : rows) {
        testing::TestPartResultArray failures;
        {
            // Failures from any thread go to the array while this object lives. The inner scope
            // ends it before the expectations, whose own failures must count.
            const testing::ScopedFakeTestPartResultReporter intercept(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
            row.print();
            settle();
        }
        ASSERT_EQ(failures.size(), 1) << row.kind;
        EXPECT_THAT(failures.GetTestPartResult(0).message(), testing::HasSubstr(row.shows)) << row.kind;
    }

    testing::TestPartResultArray failures;
    {
        const testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
        // This category is none of those the handler takes for QML, and the message comes from a
        // C++ file.
        const QLoggingCategory platform("qt.qpa.xcb");
        qCWarning(platform) << "a warning of the platform";
    }
    EXPECT_EQ(failures.size(), 0);
}

} // namespace
} // namespace lyrelle
