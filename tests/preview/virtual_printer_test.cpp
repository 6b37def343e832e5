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

const QHostAddress kAddress(QStringLiteral("127.0.0.31"));

// The built zorvi-virtual-printer on an ephemeral loopback port.
VirtualPrinterProcess startPrinter(const QString &outDir, const QStringList &extraArguments = {})
{
    return VirtualPrinterProcess(QStringLiteral(ZORVI_VIRTUAL_PRINTER_PATH), kAddress, 0, outDir, extraArguments);
}

std::unique_ptr<QTcpSocket> connectTo(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(kAddress, port);
    if (!socket->waitForConnected(5000))
        ADD_FAILURE() << "cannot connect: " << socket->errorString().toStdString();
    return socket;
}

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
    ASSERT_TRUE(line.contains(QStringLiteral("  %1 bytes  ").arg(data.size()))) << line.toStdString();
    const QString bin = VirtualPrinterProcess::binPath(line);
    EXPECT_EQ(VirtualPrinterProcess::savedBytes(bin), data);
    QString stem = bin;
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
        socket->write(job({"half a ticket\n", 0x1D, 'V'}));
        socket->waitForBytesWritten(5000);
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
    for (const QStringList &arguments : {QStringList{QStringLiteral("--listen"), QStringLiteral("nowhere")},
                                         QStringList{QStringLiteral("--idle-timeout"), QStringLiteral("-1")},
                                         QStringList{QStringLiteral("--bogus")}}) {
        QProcess process;
        process.start(QStringLiteral(ZORVI_VIRTUAL_PRINTER_PATH), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().contains("usage: zorvi-virtual-printer"));
    }
}

} // namespace
