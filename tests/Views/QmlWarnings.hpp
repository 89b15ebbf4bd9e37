#pragma once

// A QML warning is a defect: once `failOnQmlWarnings()` has run, any warning the QML engine or a
// script prints fails the test that is running, and is printed as before.

#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace lyrelle::test {

namespace qmlwarnings {

// A message of the QML engine or of a script: their own categories, or the engine's warnings,
// which name the QML or JavaScript file they come from (a component made from a text names none).
inline bool fromQml(const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("<Unknown File>"))) {
        return true;
    }
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    if (category == QLatin1String("qml") || category == QLatin1String("js") ||
        category.startsWith(QLatin1String("qt.qml"))) {
        return true;
    }
    const QString file = QString::fromUtf8(context.file ? context.file : "");
    return file.endsWith(QLatin1String(".qml")) || file.endsWith(QLatin1String(".js")) ||
           file.endsWith(QLatin1String(".mjs"));
}

inline QtMessageHandler& previous() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtWarningMsg || type == QtCriticalMsg) && fromQml(context, message) &&
        testing::UnitTest::GetInstance()->current_test_info()) {
        ADD_FAILURE() << "QML warning (" << (context.category ? context.category : "") << "): "
                      << message.toStdString();
    }
    if (previous()) {
        previous()(type, context, message);
    }
}

} // namespace qmlwarnings

inline void failOnQmlWarnings() {
    qmlwarnings::previous() = qInstallMessageHandler(&qmlwarnings::handle);
}

} // namespace lyrelle::test
