/*
 * Lists the processes below this one. It reads every /proc/<pid>/stat into a single table that
 * maps each pid to its parent and name, then walks each entry's parent chain looking for this
 * process. webProcesses keeps only entries whose name is a prefix of WebKitWebProcess at least 12
 * characters long. killWebProcesses sends each of those SIGKILL. The table is one snapshot, so
 * processes started or ended after it is read are not seen.
 */
#include "support/web_processes.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <signal.h>
#include <unistd.h>

namespace zorvi::testing {

namespace {

struct ProcessEntry {
    pid_t parent = 0;
    QByteArray name;
};

QHash<pid_t, ProcessEntry> allProcesses()
{
    QHash<pid_t, ProcessEntry> processes;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        // Non-numeric entries such as "self" are skipped.
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process that ended between listing and opening is skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state parent ...; the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        // The last ')' is used because a name may itself hold parentheses.
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // After ") " come the state and then the parent. Example: "123 (a b) S 45 ..." gives rest
        // "S", "45", so the parent is 45.
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() < 2)
            continue;
        processes.insert(pid, {pid_t(rest[1].toInt()), line.mid(open + 1, close - open - 1)});
    }
    return processes;
}

bool descendsFromThisProcess(const QHash<pid_t, ProcessEntry> &processes, pid_t parent)
{
    const pid_t self = ::getpid();
    // A pid missing from the table yields a default entry with parent 0, which ends the walk. The
    // walk also stops at pid 1.
    for (pid_t ancestor = parent; ancestor > 1; ancestor = processes.value(ancestor).parent)
        if (ancestor == self)
            return true;
    return false;
}

} // namespace

QList<pid_t> descendantProcesses()
{
    const QHash<pid_t, ProcessEntry> processes = allProcesses();
    QList<pid_t> found;
    for (auto it = processes.begin(); it != processes.end(); ++it)
        if (descendsFromThisProcess(processes, it->parent))
            found << it.key();
    return found;
}

QList<pid_t> webProcesses()
{
    const QHash<pid_t, ProcessEntry> processes = allProcesses();
    QList<pid_t> found;
    for (auto it = processes.begin(); it != processes.end(); ++it) {
        // The kernel keeps 15 characters of a name.
        if (!QByteArray("WebKitWebProcess").startsWith(it->name) || it->name.size() < 12)
            continue;
        if (descendsFromThisProcess(processes, it->parent))
            found << it.key();
    }
    return found;
}

int killWebProcesses()
{
    const QList<pid_t> processes = webProcesses();
    for (pid_t pid : processes)
        ::kill(pid, SIGKILL);
    return int(processes.size());
}

} // namespace zorvi::testing
