#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace lyrelle::test {

// Records the messages Qt prints (QML warnings included) while it lives; one at a time.
class MessageLog {
public:
    MessageLog() {
        messages().clear();
        previous_ = qInstallMessageHandler(&MessageLog::record);
    }
    ~MessageLog() { qInstallMessageHandler(previous_); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    static QStringList& messages() {
        static QStringList recorded;
        return recorded;
    }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& message) { messages().append(message); }

    QtMessageHandler previous_ = nullptr;
};

} // namespace lyrelle::test
