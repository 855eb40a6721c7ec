#pragma once

// The process's peak resident memory for the benchmarks.

#include <QFile>

namespace bench {

// VmHWM of /proc/self/status in KiB; -1 when it cannot be read.
inline qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace bench
