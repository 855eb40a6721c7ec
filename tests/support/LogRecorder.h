#pragma once

#include <QStringList>

namespace testsupport {

// Keeps every log message of the process (still passing it on) so tests can assert on log lines.
void installLogRecorder();
// The messages since the last call.
QStringList takeLog();
// Whether one line of the log holds both texts.
bool logHasLine(const QStringList &log, const QString &text, const QString &otherText);

} // namespace testsupport
