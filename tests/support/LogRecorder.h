#pragma once

#include <QStringList>

namespace testsupport {

// Keeps every log message of the process (still passing it on) so tests can assert on log lines.
void installLogRecorder();
// The messages since the last call.
QStringList takeLog();

} // namespace testsupport
