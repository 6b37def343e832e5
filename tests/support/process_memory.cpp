/*
 * Reads this process's peak resident memory from the Linux /proc/self/status file.
 */
#include "support/process_memory.h"

#include <QFile>
#include <QList>

namespace zorvi::testing {

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace zorvi::testing
