/*
 * Runs the built virtual printer program as a child process on a loopback address and checks it
 * from outside, as a client would. Jobs go to its print port over TCP. The tests read its log
 * lines through VirtualPrinterProcess, take each saved job's .bin path from them, and compare that
 * file with the .txt and .png previews saved beside it. With --control, a second port takes
 * one-line commands that change the paper, cover, online, status and refuse state, and each change
 * is logged. Status checks send the four DLE EOT requests and compare the answer bytes against the
 * current state.
 */
#include "preview_test_support.h"
#include "support/virtual_printer_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace zorvi::testing;

namespace {

// An address in the loopback range, so the printer is reachable only from this machine.
const QHostAddress kAddress(QStringLiteral("127.0.0.31"));

// The built zorvi-virtual-printer on an ephemeral loopback port.
VirtualPrinterProcess startPrinter(const QString &outDir, const QStringList &extraArguments = {})
{
    // Port 0 asks the system for a free port. printer.port() gives the one chosen and is 0 when
    // the printer failed to start, which each test asserts against.
    return VirtualPrinterProcess(QStringLiteral(ZORVI_VIRTUAL_PRINTER_PATH), kAddress, 0, outDir, extraArguments);
}

std::unique_ptr<QTcpSocket> connectTo(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(kAddress, port);
    // A failed connection is recorded but does not stop the test; the unconnected socket is still
    // returned.
    if (!socket->waitForConnected(5000))
        ADD_FAILURE() << "cannot connect: " << socket->errorString().toStdString();
    return socket;
}

// DLE EOT 1, 2, 3 and 4 in a row; a printer with status on answers each with one byte.
const QByteArray kStatusRequests = job({0x10, 0x04, 1, 0x10, 0x04, 2, 0x10, 0x04, 3, 0x10, 0x04, 4});

// Reads `count` bytes, or what came before `timeoutMs` passed.
QByteArray readBytes(QTcpSocket &socket, qsizetype count, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    // The loop stops early once the peer closes, since no more bytes can arrive, and at least 1 ms
    // is passed so a nearly expired deadline never turns into a zero-length wait.
    while (socket.bytesAvailable() < count && !deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState)
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    // This may return fewer than count bytes, or none, when the deadline passed or the connection
    // closed.
    return socket.read(count);
}

// Writes what the socket can take until the peer stops reading for `quietMs`, or everything is written.
void writeUntilStalled(QTcpSocket &socket, int quietMs = 300)
{
    QDeadlineTimer limit(20000);
    // waitForBytesWritten returns false when nothing more went out within quietMs, which ends the
    // loop with bytes still queued; the 20-second limit bounds a peer that keeps reading slowly.
    while (socket.bytesToWrite() > 0 && !limit.hasExpired() && socket.waitForBytesWritten(quietMs)) {
    }
}

void closeAfterWriting(QTcpSocket &socket)
{
    QDeadlineTimer limit(20000);
    while (socket.bytesToWrite() > 0 && !limit.hasExpired() && socket.waitForBytesWritten(5000)) {
    }
    // Disconnecting only after the queue drains makes sure the whole job reaches the printer
    // before the close that ends it.
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(5000);
}

QStringList withControl(QStringList arguments)
{
    // Port 0 again lets the system choose the control port, which is read back through
    // controlPort().
    return arguments << QStringLiteral("--control") << kAddress.toString() + QStringLiteral(":0");
}

// Sends one whole job on a fresh connection and closes it, which ends the job; the loop stops once
// a 5-second wait writes nothing.
void sendJob(quint16 port, const QByteArray &data)
{
    auto socket = connectTo(port);
    socket->write(data);
    while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(5000)) {
    }
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->waitForDisconnected(5000);
}

TEST(VirtualPrinter, SavesAJobByteExactWithItsPreviews)
{
    QTemporaryDir dir;
    VirtualPrinterProcess printer = startPrinter(dir.filePath(QStringLiteral("out")), {QStringLiteral("--once")});
    ASSERT_NE(printer.port(), 0);

    QByteArray data = shortTestPage();
    for (int byte = 0; byte < 256; ++byte) // every byte value goes through untouched
        data.append(char(byte));
    sendJob(printer.port(), data);

    const QString line = printer.nextLine();
    // For this job the log must read '  326 bytes  ': the 70-byte page plus the 256 added bytes.
    ASSERT_TRUE(line.contains(QStringLiteral("  %1 bytes  ").arg(data.size()))) << line.toStdString();
    const QString bin = VirtualPrinterProcess::binPath(line);
    EXPECT_EQ(VirtualPrinterProcess::savedBytes(bin), data);
    QString stem = bin;
    // Dropping the four characters of '.bin' leaves the stem that the .txt and .png previews
    // share.
    stem.chop(4);
    const QString text = QString::fromUtf8(VirtualPrinterProcess::savedBytes(stem + ".txt"));
    EXPECT_TRUE(text.startsWith(spaces(15) + "Z O R V I   P O S\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(kFullCut));
    EXPECT_EQ(QImage(stem + ".png").width(), 576);

    // --once: the printer leaves after its first job.
    ASSERT_TRUE(printer.process.waitForFinished(10000));
    EXPECT_EQ(printer.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(printer.process.exitCode(), 0);
}

TEST(VirtualPrinter, SurvivesAbortedClientsBurstsSilentClientsAndOversizedJobs)
{
    QTemporaryDir dir;
    VirtualPrinterProcess printer = startPrinter(dir.filePath(QStringLiteral("out")),
                                  {QStringLiteral("--idle-timeout"), QStringLiteral("0.5"),
                                   QStringLiteral("--max-job-bytes"), QStringLiteral("4096"),
                                   QStringLiteral("--max-connections"), QStringLiteral("8")});
    ASSERT_NE(printer.port(), 0);

    // A client that vanishes in the middle of a command: what arrived is kept.
    {
        auto socket = connectTo(printer.port());
        // Fourteen text bytes plus two bytes of an unfinished command make the 16 bytes the log
        // must report.
        socket->write(job({"half a ticket\n", 0x1D, 'V'}));
        socket->waitForBytesWritten(5000);
        // abort() resets the connection instead of closing it gracefully.
        socket->abort();
    }
    QString line = printer.nextLine();
    ASSERT_TRUE(line.contains(QStringLiteral("  16 bytes  "))) << line.toStdString();
    EXPECT_TRUE(QString::fromUtf8(VirtualPrinterProcess::savedBytes(VirtualPrinterProcess::binPath(line).chopped(4) + ".txt"))
                    .contains(QStringLiteral("[incomplete 1D 56]")));

    // A client that never closes: the job ends when it goes quiet.
    auto silent = connectTo(printer.port());
    silent->write("still open\n");
    silent->waitForBytesWritten(5000);
    // With --idle-timeout 0.5, the still-open connection's 11 bytes become a job after half a
    // second of silence.
    line = printer.nextLine();
    EXPECT_TRUE(line.contains(QStringLiteral("  11 bytes  "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("without data"))) << line.toStdString();

    // An oversized job is cut at the limit.
    sendJob(printer.port(), QByteArray(20000, 'x'));
    line = printer.nextLine();
    EXPECT_TRUE(line.contains(QStringLiteral("  4096 bytes  "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("cut off"))) << line.toStdString();
    EXPECT_EQ(VirtualPrinterProcess::savedBytes(VirtualPrinterProcess::binPath(line)).size(), 4096);

    // More clients at once than it serves: everyone is served in the end.
    constexpr int burst = 30;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < burst; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(kAddress, printer.port());
        sockets.push_back(std::move(socket));
    }
    for (int i = 0; i < burst; ++i) {
        ASSERT_TRUE(sockets[i]->waitForConnected(5000)) << i;
        // Each job carries its two-digit index, so the 30 saved files differ, and a merged or
        // repeated job would shrink the set below 30.
        sockets[i]->write(QStringLiteral("burst job %1\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8());
        sockets[i]->flush();
        sockets[i]->disconnectFromHost();
    }
    QSet<QByteArray> received;
    for (int i = 0; i < burst; ++i) {
        line = printer.nextLine();
        ASSERT_FALSE(line.isEmpty()) << "job " << i << " of the burst never came";
        received.insert(VirtualPrinterProcess::savedBytes(VirtualPrinterProcess::binPath(line)));
    }
    EXPECT_EQ(received.size(), burst);
    EXPECT_TRUE(received.contains("burst job 07\n"));

    EXPECT_EQ(printer.process.state(), QProcess::Running);
    const int savedFiles = int(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files).size());
    // Each job leaves three files (.bin, .txt, .png): 3 jobs before the burst plus 30 in it give 3
    // × 33 = 99.
    EXPECT_EQ(savedFiles, 3 * (3 + burst));
}

TEST(VirtualPrinter, TerminationKeepsTheJobInProgressAndExitsCleanly)
{
    QTemporaryDir dir;
    VirtualPrinterProcess printer = startPrinter(dir.filePath(QStringLiteral("out")));
    ASSERT_NE(printer.port(), 0);
    auto socket = connectTo(printer.port());
    socket->write("unfinished\n");
    socket->waitForBytesWritten(5000);
    // The connection is accepted and read before the signal arrives.
    QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        socket->waitForReadyRead(int(settle.remainingTime()));

    // QProcess::terminate sends SIGTERM on Unix-like systems. The job still open must be saved and
    // logged as interrupted, and the program must then exit normally with code 0.
    printer.process.terminate();
    const QString line = printer.nextLine();
    EXPECT_TRUE(line.contains(QStringLiteral("  11 bytes  "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("interrupted"))) << line.toStdString();
    ASSERT_TRUE(printer.process.waitForFinished(10000));
    EXPECT_EQ(printer.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(printer.process.exitCode(), 0);
}

TEST(VirtualPrinter, BadArgumentsExitWith2)
{
    // Each argument list is malformed in one way: an address that does not parse, an unknown paper
    // or cover state, a negative timeout, or an unknown option.
    for (const QStringList &arguments : {QStringList{QStringLiteral("--listen"), QStringLiteral("nowhere")},
                                         QStringList{QStringLiteral("--control"), QStringLiteral("nowhere")},
                                         QStringList{QStringLiteral("--paper"), QStringLiteral("soggy")},
                                         QStringList{QStringLiteral("--cover"), QStringLiteral("ajar")},
                                         QStringList{QStringLiteral("--idle-timeout"), QStringLiteral("-1")},
                                         QStringList{QStringLiteral("--bogus")}}) {
        QProcess process;
        process.start(QStringLiteral(ZORVI_VIRTUAL_PRINTER_PATH), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().contains("usage: zorvi-virtual-printer"));
    }
}

TEST(VirtualPrinter, AnswersStatusAsItsStateSaysAndTakesStateChangesOnItsControlPort)
{
    QTemporaryDir dir;
    VirtualPrinterProcess printer =
        startPrinter(dir.filePath(QStringLiteral("out")), withControl({QStringLiteral("--no-status")}));
    ASSERT_NE(printer.port(), 0);
    ASSERT_NE(printer.controlPort(), 0);
    // The first log line gives the starting state, with answers turned off by --no-status.
    EXPECT_TRUE(printer.nextLine().endsWith(QStringLiteral("  state: paper ok, cover closed, online, status off, refuse off")));

    struct Row {
        QStringList control; // applied before the row, after the rows above it
        QByteArray answers;  // to DLE EOT 1, 2, 3, 4; empty: none at all
    };
    // Rows apply cumulatively: each row's control lines change the state left by the rows above,
    // so 'cover closed' undoes the previous row's 'cover open'.
    const Row rows[] = {
        {{}, {}},
        {{"status on"}, job({0x12, 0x12, 0x12, 0x12})},
        {{"paper near-end"}, job({0x12, 0x12, 0x12, 0x1E})},
        {{"paper out"}, job({0x1A, 0x32, 0x12, 0x7E})},
        {{"paper ok", "cover open"}, job({0x1A, 0x16, 0x12, 0x12})},
        {{"cover closed", "offline"}, job({0x1A, 0x12, 0x12, 0x12})},
        {{"online", "refuse on", "refuse off"}, job({0x12, 0x12, 0x12, 0x12})},
        {{"status off"}, {}},
    };
    for (const Row &row : rows) {
        for (const QString &line : row.control) {
            // Each accepted control line answers 'ok' and logs one line ending with the new state,
            // which must match what the state command reports.
            EXPECT_EQ(printer.control(line), QStringLiteral("ok")) << line.toStdString();
            const QString state = printer.control(QStringLiteral("state"));
            const QString logged = printer.nextLine();
            EXPECT_TRUE(logged.endsWith(QStringLiteral("  state: ") + state)) << logged.toStdString();
        }
        auto socket = connectTo(printer.port());
        socket->write(kStatusRequests);
        // A silent printer can only be shown silent by waiting a while.
        const QByteArray answers = readBytes(*socket, 4, row.answers.isEmpty() ? 300 : 5000);
        // Comparing spaced hex makes a mismatch readable in the failure message.
        EXPECT_EQ(answers.toHex(' '), row.answers.toHex(' ')) << row.control.join(", ").toStdString();
        // Dropping the connection keeps it from staying open into the next row.
        socket->abort();
    }
    // An unknown value for a known setting and an unknown command both answer with an 'error: '
    // line, and the state stays as the last row left it.
    EXPECT_TRUE(printer.control(QStringLiteral("paper wet")).startsWith(QStringLiteral("error: ")));
    EXPECT_TRUE(printer.control(QStringLiteral("reboot")).startsWith(QStringLiteral("error: ")));
    EXPECT_EQ(printer.control(QStringLiteral("state")), QStringLiteral("paper ok, cover closed, online, status off, refuse off"));
    // Status-only connections are not jobs.
    EXPECT_TRUE(printer.jobFiles().isEmpty());
}

TEST(VirtualPrinter, AStatusRequestInsideAJobIsAnsweredAtOnceAndNotPrinted)
{
    QTemporaryDir dir;
    VirtualPrinterProcess printer = startPrinter(dir.filePath(QStringLiteral("out")));
    ASSERT_NE(printer.port(), 0);
    auto socket = connectTo(printer.port());
    socket->write(job({"AB", 0x10, 0x04, 4, "CD\n"}));
    // The status answer arrives while the job's connection is still open, before the job is saved.
    EXPECT_EQ(readBytes(*socket, 1).toHex(), QByteArray("12"));
    closeAfterWriting(*socket);

    const QString bin = VirtualPrinterProcess::binPath(printer.nextJobLine());
    // Both the saved bytes and the text preview lack the three request bytes.
    EXPECT_EQ(VirtualPrinterProcess::savedBytes(bin), QByteArray("ABCD\n"));
    EXPECT_EQ(VirtualPrinterProcess::savedBytes(bin.chopped(4) + ".txt"), QByteArray("ABCD\n"));
}

TEST(VirtualPrinter, OutOfPaperHoldsJobsAndStallsTheSenderThenPrintsThemWholeWhenPaperIsLoaded)
{
    QTemporaryDir dir;
    VirtualPrinterProcess printer =
        startPrinter(dir.filePath(QStringLiteral("out")), withControl({QStringLiteral("--paper"), QStringLiteral("out")}));
    ASSERT_NE(printer.controlPort(), 0);

    // A ticket that fits the printer's buffer: taken and held.
    const QByteArray ticket = shortTestPage();
    auto first = connectTo(printer.port());
    first->write(ticket);
    closeAfterWriting(*first);
    EXPECT_TRUE(printer.nextLine().endsWith(QStringLiteral("  state: paper out, cover closed, online, status on, refuse off")));
    // The 70-byte page is accepted whole and held, not saved, while paper is out.
    EXPECT_TRUE(printer.nextLine().endsWith(QStringLiteral("  70 bytes  held: out of paper")));

    // A long job: the printer stops taking it, yet answers status on its own connection and on another.
    QByteArray longJob;
    // Lines are added until the job reaches at least 512 KiB.
    for (int line = 0; longJob.size() < 512 * 1024; ++line)
        longJob.append(QStringLiteral("line %1 of a job longer than every buffer on the way\n").arg(line).toUtf8());
    auto second = connectTo(printer.port());
    // Linux gives a loopback sender megabytes of buffer; a small one shows the stall in a short job.
    second->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
    // Status is asked before the long job is written, so the answers come back before the
    // connection stalls.
    second->write(kStatusRequests);
    EXPECT_EQ(readBytes(*second, 4).toHex(' '), QByteArray("1a 32 12 7e"));
    second->write(longJob);
    writeUntilStalled(*second);
    // Bytes still queued after the peer went quiet show that the printer stopped reading.
    EXPECT_GT(second->bytesToWrite(), 0) << "the printer took the whole long job while out of paper";
    auto third = connectTo(printer.port());
    third->write(kStatusRequests);
    EXPECT_EQ(readBytes(*third, 4).toHex(' '), QByteArray("1a 32 12 7e"));
    third->abort();
    // While paper is out, neither job is saved.
    EXPECT_TRUE(printer.jobFiles().isEmpty());

    EXPECT_EQ(printer.control(QStringLiteral("paper ok")), QStringLiteral("ok"));
    EXPECT_TRUE(printer.nextLine().endsWith(QStringLiteral("  state: paper ok, cover closed, online, status on, refuse off")));
    // Loading paper logs the new state and then saves the held ticket byte for byte.
    EXPECT_EQ(VirtualPrinterProcess::savedBytes(VirtualPrinterProcess::binPath(printer.nextLine())), ticket);
    closeAfterWriting(*second);
    // The long job ends and is saved only once the sender closes.
    const QString line = printer.nextJobLine();
    EXPECT_FALSE(line.contains(u'(')) << line.toStdString();
    // The whole long job is saved in one piece once the stall ends, and its log line carries no
    // parenthesised remark.
    EXPECT_TRUE(VirtualPrinterProcess::savedBytes(VirtualPrinterProcess::binPath(line)) == longJob);
    EXPECT_EQ(printer.jobFiles().size(), 2);
}

TEST(VirtualPrinter, BusyServesASecondConnectionOnlyAfterTheFirstCloses)
{
    QTemporaryDir dir;
    VirtualPrinterProcess printer = startPrinter(dir.filePath(QStringLiteral("out")), {QStringLiteral("--busy")});
    ASSERT_NE(printer.port(), 0);
    auto first = connectTo(printer.port());
    first->write("first\n");
    first->write(kStatusRequests);
    // The status answers show the printer is serving this first connection.
    ASSERT_EQ(readBytes(*first, 4).size(), 4);

    // The second caller connects (the listen queue takes it) and waits.
    auto second = connectTo(printer.port());
    second->write("second\n");
    second->write(kStatusRequests);
    // The second connection is accepted but not read, so no answer comes within 300 ms.
    EXPECT_TRUE(readBytes(*second, 4, 300).isEmpty());

    closeAfterWriting(*first);
    EXPECT_EQ(VirtualPrinterProcess::savedBytes(VirtualPrinterProcess::binPath(printer.nextJobLine())), QByteArray("first\n"));
    // Once the first job is saved, the second connection is served and its requests answered.
    EXPECT_EQ(readBytes(*second, 4).size(), 4);
    closeAfterWriting(*second);
    EXPECT_EQ(VirtualPrinterProcess::savedBytes(VirtualPrinterProcess::binPath(printer.nextJobLine())), QByteArray("second\n"));
}

TEST(VirtualPrinter, RefusingConnectionsResetsEachAtOnceUntilTurnedOff)
{
    QTemporaryDir dir;
    VirtualPrinterProcess printer = startPrinter(dir.filePath(QStringLiteral("out")),
                                                 withControl({QStringLiteral("--refuse-connections")}));
    ASSERT_NE(printer.port(), 0);
    EXPECT_TRUE(printer.nextLine().endsWith(QStringLiteral("  state: paper ok, cover closed, online, status on, refuse on")));

    auto refused = connectTo(printer.port());
    refused->write(kStatusRequests);
    // Nothing is answered, and the printer's reset leaves the socket unconnected.
    EXPECT_TRUE(readBytes(*refused, 4).isEmpty());
    EXPECT_EQ(refused->state(), QAbstractSocket::UnconnectedState);
    const QString refusal = printer.nextLine();
    EXPECT_TRUE(refusal.contains(QStringLiteral("  refused a connection from "))) << refusal.toStdString();

    EXPECT_EQ(printer.control(QStringLiteral("refuse off")), QStringLiteral("ok"));
    sendJob(printer.port(), "served\n");
    EXPECT_EQ(VirtualPrinterProcess::savedBytes(VirtualPrinterProcess::binPath(printer.nextJobLine())), QByteArray("served\n"));
    // Only the job sent after 'refuse off' is saved; the refused connection left no file.
    EXPECT_EQ(printer.jobFiles().size(), 1);
}

} // namespace
