#pragma once

// The process's peak resident memory for the benchmarks.

#include <QFile>

namespace bench {

// A line of /proc/self/status ("VmHWM:", "VmRSS:") in KiB; -1 when it cannot be read.
inline qint64 statusKb(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// VmHWM: the peak resident memory so far.
inline qint64 peakResidentKb()
{
    return statusKb("VmHWM:");
}

// VmRSS: the resident memory now.
inline qint64 residentKb()
{
    return statusKb("VmRSS:");
}

} // namespace bench
