/*
 * Puts a Qt message handler in front of the one installed before and stores each text under a
 * mutex, since messages may come from several threads; takeLog() empties that store.
 */
#include "tests/support/LogRecorder.h"

#include <QMutex>
#include <QtGlobal>

namespace testsupport {
namespace {

QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        logLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void installLogRecorder()
{
    // On a repeated install the handler returned is recordMessage itself; keeping it as the
    // previous one would make it call itself without end.
    QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    if (previous != recordMessage)
        previousHandler = previous;
}

QStringList takeLog()
{
    QMutexLocker lock(&logMutex);
    QStringList out = logLines;
    logLines.clear();
    return out;
}

bool logHasLine(const QStringList &log, const QString &text, const QString &otherText)
{
    for (const QString &line : log)
        if (line.contains(text) && line.contains(otherText))
            return true;
    return false;
}

} // namespace testsupport
