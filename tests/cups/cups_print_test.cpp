#include "core/async/future.h"
#include "core/log/log_sink.h"
#include "core/printer/printer_error.h"
#include "platform/network_discovery.h"
#include "platform/usb_transport.h"
#include "support/event_loop.h"
#include "support/failure_text.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

quint16 unusedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Stands in for a receipt printer on a raw TCP port: keeps what each connection delivered.
class LoopbackPrinter
{
public:
    LoopbackPrinter()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] { buffer->append(socket->readAll()); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    m_jobs.push_back(*buffer);
                    socket->deleteLater();
                    m_arrived.setDone();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    const std::vector<QByteArray> &jobs() const { return m_jobs; }

    // The first complete connection's bytes, or a failure after `limit`.
    Task<QByteArray> firstJob(std::chrono::milliseconds limit)
    {
        QTimer timer;
        timer.setSingleShot(true);
        Future<> arrived = m_arrived;
        QObject::connect(&timer, &QTimer::timeout, [arrived]() mutable {
            arrived.setError(std::make_exception_ptr(ZorviError(QStringLiteral("no job arrived at the printer"))));
        });
        timer.start(limit);
        co_await arrived;
        co_return m_jobs.front();
    }

private:
    QTcpServer m_server;
    std::vector<QByteArray> m_jobs;
    Future<> m_arrived;
};

QString missingPrerequisite()
{
    if (::geteuid() != 0)
        return "a private print server must be started as root";
    for (const char *tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/sbin/cupsreject", "/usr/sbin/cupsdisable",
                             "/usr/sbin/cupsenable", "/usr/bin/lpstat", "/usr/lib/cups/backend/socket"})
        if (!QFileInfo(QString::fromLatin1(tool)).isExecutable())
            return QStringLiteral("%1 is not installed (packages cups, cups-daemon, cups-client)").arg(tool);
    return {};
}

// A print server of our own on loopback, with every file in a temporary folder.
class PrivateCupsServer
{
public:
    // `printersConf`: queues the server knows from its start, for states no tool can set.
    QString start(const QString &printersConf = {})
    {
        if (!m_dir.isValid())
            return "no temporary folder";
        // The server's helpers run as lp and must reach the spool files.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::ExeOther);
        for (const char *sub : {"spool", "tmp", "cache", "state", "log"})
            QDir(m_dir.path()).mkpath(sub);
        m_port = unusedLoopbackPort();
        const QString root = m_dir.path();
        writeFile("cupsd.conf", QStringLiteral("Listen 127.0.0.1:%1\nBrowsing No\nWebInterface No\nLogLevel warn\n"
                                               "DefaultAuthType None\n"
                                               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                               "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n")
                                    .arg(m_port));
        writeFile("cups-files.conf", QStringLiteral("User lp\nGroup lp\nSystemGroup root\nServerRoot %1\nRequestRoot %1/spool\n"
                                                    "TempDir %1/tmp\nCacheDir %1/cache\nStateDir %1/state\n"
                                                    "ErrorLog %1/log/error_log\nAccessLog %1/log/access_log\nPageLog %1/log/page_log\n")
                                         .arg(root));
        if (!printersConf.isEmpty())
            writeFile("printers.conf", printersConf);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Should this test crash, the server goes with it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start("/usr/sbin/cupsd", {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
        if (!m_process.waitForStarted(5000))
            return "cupsd did not start: " + m_process.errorString();
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(100))
                return {};
            if (m_process.state() != QProcess::Running)
                return "cupsd stopped: " + QString::fromLocal8Bit(m_process.readAll());
            QThread::msleep(50);
        }
        return "cupsd did not listen in time";
    }

    ~PrivateCupsServer()
    {
        if (m_process.state() == QProcess::Running) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // Runs an administration tool against this server; the reason when it failed.
    QString admin(const QString &tool, QStringList arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(tool, QStringList{"-h", server()} + arguments);
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return tool + " failed: " + QString::fromLocal8Bit(process.readAll());
        return {};
    }

    // The jobs the server has not finished, one line each.
    QStringList unfinishedJobs()
    {
        QProcess process;
        process.start("/usr/bin/lpstat", {"-h", server(), "-o"});
        process.waitForFinished(10000);
        return QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    QString writeFile(const QString &name, const QString &text)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        return file.fileName();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

Task<std::vector<FoundPrinter>> scanFor(PrinterTransport &transport, PrinterTransportType type, QStringList *errors,
                                        std::chrono::milliseconds settle)
{
    auto found = std::make_shared<std::vector<FoundPrinter>>();
    auto scan = transport.discover(type, {[found](const FoundPrinter &p) { found->push_back(p); },
                                          [errors](const QString &e) { errors->append(e); }});
    co_await sleepReal(settle);
    co_await scan->cancel();
    co_return *found;
}

struct CupsFixture : ::testing::Test {
    void SetUp() override
    {
        if (const QString missing = missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        if (const QString problem = cups.start(initialQueues()); !problem.isEmpty())
            GTEST_SKIP() << "the private print server cannot run here: " << problem.toStdString();
        ASSERT_EQ(cups.admin("/usr/sbin/lpadmin", {"-p", "ZorviRaw", "-E", "-v",
                                                    QStringLiteral("socket://127.0.0.1:%1").arg(printer.port()), "-m", "raw"}),
                  "");
        ASSERT_EQ(cups.admin("/usr/sbin/lpadmin", {"-p", "Paused", "-E", "-v", "socket://127.0.0.1:9", "-m", "raw"}), "");
        ASSERT_EQ(cups.admin("/usr/sbin/cupsreject", {"Paused"}), "");
    }
    virtual QString initialQueues() const { return {}; }

    UsbPrinterTransport::Options usbOptions()
    {
        UsbPrinterTransport::Options options;
        options.cupsServer = cups.server();
        options.sysRoot = emptyTree.path();
        options.devRoot = emptyTree.path();
        return options;
    }

    LoopbackPrinter printer;
    PrivateCupsServer cups;
    QTemporaryDir emptyTree;
};

// Besides those: a stopped queue, and one whose printer reported that its paper ran out, as its
// backend would leave it (no tool sets a state reason).
struct CupsQueueStateFixture : CupsFixture {
    void SetUp() override
    {
        CupsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(cups.admin("/usr/sbin/lpadmin", {"-p", "Stopped", "-E", "-v", "socket://127.0.0.1:9", "-m", "raw"}), "");
        ASSERT_EQ(cups.admin("/usr/sbin/cupsdisable", {"Stopped"}), "");
    }
    QString initialQueues() const override
    {
        return QStringLiteral("<Printer OutOfPaper>\nState Idle\nAccepting Yes\nDeviceURI socket://127.0.0.1:9\n"
                              "Reason media-empty-error\n</Printer>\n");
    }
};

} // namespace

// A driver for a printer of our own whose device id names the ESC/POS command set.
constexpr const char *kEscPosDriver = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "COUNTER.PPD"
*Manufacturer: "Zorvi Test"
*Product: "(Counter 80)"
*ModelName: "Zorvi Test Counter 80"
*ShortNickName: "Zorvi Test Counter 80"
*NickName: "Zorvi Test Counter 80"
*1284DeviceID: "MFG:Zorvi Test;MDL:Counter 80;CMD:ESC/POS;"
*cupsSNMPSupplies: False
*OpenUI *PageSize: PickOne
*DefaultPageSize: X80
*PageSize X80/80 mm: ""
*CloseUI: *PageSize
*DefaultPageRegion: X80
*PageRegion X80/80 mm: ""
*DefaultImageableArea: X80
*ImageableArea X80: "0 0 227 842"
*DefaultPaperDimension: X80
*PaperDimension X80: "227 842"
)ppd";

TEST_F(CupsFixture, ReceiptQueuesAreDiscoveredAsUsbAndSocketQueuesAsNetworkPrinters)
{
    const QString officeDriver = "drv:///sample.drv/generic.ppd"; // "Generic PostScript Printer", from cups-common
    const QString escPosDriver = cups.writeFile("counter.ppd", QString::fromLatin1(kEscPosDriver));
    struct Row {
        const char *name;
        QStringList settings;
        bool listed;
    };
    const Row rows[] = {
        {"Office", {"-m", officeDriver}, false},
        {"OfficeNamedReceipt", {"-m", officeDriver, "-D", "Receipt printer at the bar"}, true},
        {"OfficeOptedIn", {"-m", officeDriver, "-o", "zorvi-receipt-default=true"}, true},
        {"RawOptedOut", {"-m", "raw", "-o", "zorvi-receipt-default=false"}, false},
        {"Counter", {"-P", escPosDriver}, true},
    };
    QStringList expected{"Paused", "ZorviRaw"};
    for (const Row &row : rows) {
        ASSERT_EQ(cups.admin("/usr/sbin/lpadmin", QStringList{"-p", row.name, "-E", "-v", "socket://127.0.0.1:9"} + row.settings), "");
        if (row.listed)
            expected << row.name;
    }
    expected.sort();

    UsbPrinterTransport usb(usbOptions());
    QStringList errors;
    const auto usbFound = runReal(scanFor(usb, PrinterTransportType::usb, &errors, 1500ms));
    QStringList names;
    for (const FoundPrinter &p : usbFound)
        names << p.name;
    names.sort();
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // The capture server stands in for port 9100; the other queues' printers listen elsewhere.
    NetworkDiscovery network({.useDnsSd = false, .useCups = true, .cupsServer = cups.server(), .printerPort = printer.port()});
    const auto networkFound = runReal(scanFor(network, PrinterTransportType::network, &errors, 1500ms));
    ASSERT_EQ(networkFound.size(), 1u);
    EXPECT_EQ(networkFound[0].name, "ZorviRaw");
    EXPECT_EQ(networkFound[0].address, "127.0.0.1");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A job the server does not print in time (its queue was stopped, as the server does when the
// printer fails) is cancelled before the failure is reported, so that a retry, once the queue works
// again, prints it once and nothing is left to print later.
TEST_F(CupsFixture, AJobNotPrintedInTimeIsCancelledAndARetryPrintsItOnce)
{
    UsbPrinterTransport::Options options = usbOptions();
    options.queuedJobLimit = 3s;
    UsbPrinterTransport usb(options);
    const ByteList job{0x1b, 0x40, 'O', 'N', 'C', 'E', 0x0a};
    ASSERT_TRUE(runReal(usb.connect(UsbPrinterModel{"ZorviRaw", "", ""}, PrinterTransportType::usb)));
    ASSERT_EQ(cups.admin("/usr/sbin/cupsdisable", {"ZorviRaw"}), "");
    EXPECT_EQ(failureText(usb.send(job, PrinterTransportType::usb)),
              "The printer \"ZorviRaw\" did not print the job within 3 s; the print server cancelled it, so it will not "
              "print later");
    EXPECT_EQ(cups.unfinishedJobs(), QStringList());

    ASSERT_EQ(cups.admin("/usr/sbin/cupsenable", {"ZorviRaw"}), "");
    EXPECT_TRUE(runReal(usb.send(job, PrinterTransportType::usb), 30s));
    ASSERT_EQ(printer.jobs().size(), 1u) << "the first job printed after all";
    EXPECT_EQ(printer.jobs().front(), QByteArray("\x1b@ONCE\n"));
    EXPECT_EQ(cups.unfinishedJobs(), QStringList());
}

TEST_F(CupsFixture, ARawJobByQueueNameArrivesByteExact)
{
    UsbPrinterTransport usb(usbOptions());
    ByteList job;
    for (int i = 0; i < 256; ++i)
        job.push_back(i);
    for (int i = 0; i < 200000; ++i)
        job.push_back((i * 31 + i / 7) & 0xff);
    job.push_back(0x1d5); // reaches the printer as its low byte
    const QByteArray expected = toRawBytes(job);

    EXPECT_TRUE(runReal(usb.connect(UsbPrinterModel{"ZorviRaw", "", ""}, PrinterTransportType::usb)));
    EXPECT_TRUE(runReal(usb.send(job, PrinterTransportType::usb)));
    EXPECT_TRUE(runReal(usb.disconnect(PrinterTransportType::usb)));
    // The server's socket backend may take a few seconds before its first attempt.
    const QByteArray arrived = runReal(printer.firstJob(20s), 25s);
    EXPECT_EQ(arrived.size(), expected.size());
    EXPECT_TRUE(arrived == expected);
}

TEST_F(CupsFixture, UnknownAndRejectingQueuesAreRefusedWithTheirReason)
{
    UsbPrinterTransport usb(usbOptions());
    EXPECT_EQ(failureText(usb.connect(UsbPrinterModel{"NoSuchQueue", "", ""}, PrinterTransportType::usb)),
              "No USB printer named \"NoSuchQueue\" is installed or attached");
    EXPECT_EQ(failureText(usb.connect(UsbPrinterModel{"Paused", "", ""}, PrinterTransportType::usb)),
              "The printer \"Paused\" is set to reject jobs in the print server");
}

// A queue that would hold the ticket (stopped) or whose printer has no paper is refused with the
// reason; the enabled queue still prints.
TEST_F(CupsQueueStateFixture, AStoppedOrEmptyQueueRefusesTheTicketWithItsReason)
{
    UsbPrinterTransport usb(usbOptions());
    QtClock clock;
    MemoryStore store;
    MemoryLogSink log;
    PrinterServiceProbe service(usb, store.provider(), clock, log);
    const Json order = Json{{"unique", "12"}};
    const std::pair<const char *, const char *> rows[] = {
        {"Stopped", "[PrinterService] Ticket printer 'Stopped': the print queue is paused; ticket not sent."},
        {"OutOfPaper", "[PrinterService] Ticket printer 'OutOfPaper': out of paper; ticket not sent."},
    };
    for (const auto &[queue, line] : rows) {
        SCOPED_TRACE(queue);
        log.clear();
        const Json record{{"name", queue}, {"address", std::string("::") + queue}, {"type", "usb"}};
        ASSERT_TRUE(runReal(service.assignPrinterRole(PrinterRole::ticket, record)));
        EXPECT_FALSE(runReal(service.printOrderTicket(order), 25s));
        EXPECT_EQ(log.lines().last(), QString::fromUtf8(line)) << log.lines().join('\n').toStdString();
    }

    ASSERT_TRUE(runReal(service.assignPrinterRole(PrinterRole::ticket, Json{{"name", "ZorviRaw"}, {"type", "usb"}})));
    EXPECT_TRUE(runReal(service.printOrderTicket(order), 25s)) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(runReal(printer.firstJob(20s), 25s).isEmpty());
}

TEST_F(CupsFixture, TheServiceListsTheQueueAndPrintsThroughItsRecord)
{
    UsbPrinterTransport usb(usbOptions());
    QtClock clock; // the print server works in real time, so the window does too
    MemoryStore store;
    MemoryLogSink log;
    PrinterServiceProbe service(usb, store.provider(), clock, log);

    const std::vector<PrinterData> found = runReal(service.discoverPrinters(), 20s);
    const auto raw = std::find_if(found.begin(), found.end(), [](const PrinterData &p) { return p.name == "ZorviRaw"; });
    ASSERT_NE(raw, found.end());
    EXPECT_EQ(raw->toJson().dump(), R"({"name":"ZorviRaw","address":"::ZorviRaw","type":"usb","vendorId":"","productId":""})");

    ASSERT_TRUE(runReal(service.connectPrinter(raw->toJson(), std::nullopt)));
    runReal(service._sendBytes({0x1b, 0x40, 'O', 'K', 0x0a}));
    EXPECT_EQ(runReal(printer.firstJob(20s), 25s), QByteArray("\x1b@OK\n"));
    EXPECT_TRUE(log.lines().contains("[PrinterService] _sendBytes: done.")) << log.lines().join('\n').toStdString();
}

TEST(CupsUnreachable, DiscoveryReportsOneErrorAndConnectSaysWhy)
{
    UsbPrinterTransport::Options options;
    options.cupsServer = QStringLiteral("127.0.0.1:%1").arg(unusedLoopbackPort());
    QTemporaryDir emptyTree;
    options.sysRoot = emptyTree.path();
    options.devRoot = emptyTree.path();
    UsbPrinterTransport usb(options);

    QStringList errors;
    EXPECT_TRUE(runReal(scanFor(usb, PrinterTransportType::usb, &errors, 1000ms)).empty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().startsWith("Cannot reach the print server")) << errors.front().toStdString();

    const QString connect = failureText(usb.connect(UsbPrinterModel{"Any", "", ""}, PrinterTransportType::usb));
    EXPECT_TRUE(connect.startsWith("No USB printer named \"Any\" is installed or attached (print server: Cannot reach"))
        << connect.toStdString();
}
