/*
 * Runs the virtual printer as a child process and reads its standard output line by line. The
 * constructor blocks until the first announcement line arrives, and also the control line when
 * "--control" is passed, so that it learns the ports actually bound. nextLine, nextJobLine and
 * binPath then read and parse the job reports that follow. control opens a new TCP connection to
 * the control port for each command. The destructor asks the process to end and kills it if it is
 * still running after five seconds.
 */
#include "support/virtual_printer_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>

namespace zorvi::testing {

VirtualPrinterProcess::VirtualPrinterProcess(const QString &program, const QHostAddress &address, quint16 port,
                                             const QString &outDir, const QStringList &extraArguments)
    : m_outDir(outDir), m_address(address)
{
    const QString endpoint = address.toString() + u':' + QString::number(port);
    process.setProgram(program);
    process.setArguments(QStringList{QStringLiteral("--listen"), endpoint, QStringLiteral("--out"), outDir} + extraArguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    // The first line names the bound port, so with port 0 the chosen port is read here. If no
    // matching line arrives within nextLine's timeout, m_port stays 0.
    const QRegularExpression listening(
        QStringLiteral("^listening on %1:(\\d+), saving jobs to ").arg(QRegularExpression::escape(address.toString())));
    const QRegularExpressionMatch match = listening.match(nextLine());
    if (match.hasMatch())
        m_port = quint16(match.captured(1).toUInt());
    // The tool prints the control line after the listening line, so it must be read second.
    if (extraArguments.contains(QStringLiteral("--control"))) {
        static const QRegularExpression control(QStringLiteral("^control on \\S+:(\\d+)$"));
        const QRegularExpressionMatch controlMatch = control.match(nextLine());
        if (controlMatch.hasMatch())
            m_controlPort = quint16(controlMatch.captured(1).toUInt());
    }
}

VirtualPrinterProcess::~VirtualPrinterProcess()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // terminate only asks the process to stop. kill follows after 5 s without an exit, and the
    // second wait reaps the process.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString VirtualPrinterProcess::nextLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!process.canReadLine()) {
        // After a timeout or an exit, a complete line that is already buffered is still returned;
        // otherwise the result is empty.
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return process.canReadLine() ? QString::fromUtf8(process.readLine()).trimmed() : QString();
        // remainingTime can be -1 for a deadline that never expires. Clamping it to at least 1 ms
        // keeps each wait finite, so the loop goes back to check the deadline and the process
        // state.
        process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

QString VirtualPrinterProcess::control(const QString &line, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(m_address, m_controlPort);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write((line + u'\n').toUtf8());
    QDeadlineTimer deadline(timeoutMs);
    while (!socket.canReadLine() && !deadline.hasExpired())
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    // After a timeout, whatever bytes have arrived are returned trimmed; this is usually empty.
    return QString::fromUtf8(socket.readLine()).trimmed();
}

QString VirtualPrinterProcess::nextJobLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Each wait gets only what is left of the overall deadline, so skipped lines do not extend
        // it.
        const QString line = nextLine(int(std::max<qint64>(1, deadline.remainingTime())));
        // An empty line means a timeout or an exit. Any other line without a .bin path is skipped.
        if (line.isEmpty() || !binPath(line).isEmpty())
            return line;
    }
}

QString VirtualPrinterProcess::binPath(const QString &line)
{
    // Takes the first run of non-space characters ending in ".bin" that follows two spaces. For
    // example, "TIME  12 bytes  out/job-1.bin  (note)" gives "out/job-1.bin".
    static const QRegularExpression path(QStringLiteral("  (\\S+\\.bin)"));
    return path.match(line).captured(1);
}

QStringList VirtualPrinterProcess::jobFiles() const
{
    const QDir out(m_outDir);
    // Sorted by file name, and each name is then joined with the output folder to make a full
    // path.
    QStringList files = out.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    for (QString &file : files)
        file = out.filePath(file);
    return files;
}

QByteArray VirtualPrinterProcess::savedBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace zorvi::testing
