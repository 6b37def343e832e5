#include "core/printer/printer_error.h"
#include "platform/usb_transport.h"
#include "platform/usblp_devices.h"
#include "platform/usblp_port_status.h"
#include "platform/usblp_read_back.h"
#include "support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

// A sysfs and /dev layout as the kernel's USB printer driver leaves it, in a temporary folder:
// class/usbmisc/lpN -> the interface (with ieee1284_id), whose parent is the USB device.
struct FakeUsbTree {
    QTemporaryDir root;
    QString sys() const { return root.filePath("sys"); }
    QString dev() const { return root.filePath("dev"); }

    static void write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(content);
    }

    // Returns the interface folder so a test can spoil it.
    QString addPrinter(const QString &node, const QByteArray &deviceId, const QByteArray &vendor, const QByteArray &product,
                       const QByteArray &manufacturer = {}, const QByteArray &productName = {}, bool withUevent = true)
    {
        const QString usbDevice = root.filePath("sys/devices/pci0000:00/usb1/1-" + node);
        const QString interface = usbDevice + "/1-" + node + ":1.0";
        const QString classEntry = interface + "/usbmisc/" + node;
        QDir().mkpath(classEntry);
        QDir().mkpath(sys() + "/class/usbmisc");
        QFile::link(classEntry, sys() + "/class/usbmisc/" + node);
        QFile::link(interface, classEntry + "/device");
        if (!deviceId.isNull())
            write(interface + "/ieee1284_id", deviceId);
        write(usbDevice + "/idVendor", vendor + "\n");
        write(usbDevice + "/idProduct", product + "\n");
        if (!manufacturer.isEmpty())
            write(usbDevice + "/manufacturer", manufacturer + "\n");
        if (!productName.isEmpty())
            write(usbDevice + "/product", productName + "\n");
        if (withUevent)
            write(classEntry + "/uevent", "MAJOR=180\nMINOR=0\nDEVNAME=usb/" + node.toLatin1() + "\n");
        QDir().mkpath(dev() + "/usb");
        write(dev() + "/usb/" + node, {});
        return interface;
    }

    void setSerial(const QString &node, const QByteArray &serial)
    {
        write(root.filePath("sys/devices/pci0000:00/usb1/1-" + node + "/serial"), serial + "\n");
    }

    QByteArray nodeContent(const QString &node) const
    {
        QFile file(dev() + "/usb/" + node);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
};

// Collects what a scan reports until `settle` of real time has passed, then cancels it.
Task<std::vector<FoundPrinter>> scanFor(PrinterTransport &transport, PrinterTransportType type, QStringList *errors,
                                        std::chrono::milliseconds settle)
{
    auto found = std::make_shared<std::vector<FoundPrinter>>();
    auto scan = transport.discover(type, {[found](const FoundPrinter &p) { found->push_back(p); },
                                          [errors](const QString &e) { errors->append(e); }});
    QtClock clock;
    co_await clock.delay(settle);
    co_await scan->cancel();
    co_return *found;
}

ByteList everyByteValue()
{
    ByteList bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(i);
    bytes.push_back(0x141); // only the low eight bits reach the printer
    return bytes;
}

QByteArray everyByteValueRaw()
{
    QByteArray raw;
    for (int i = 0; i < 256; ++i)
        raw.append(char(i));
    raw.append('A');
    return raw;
}

UsbPrinterTransport::Options offlineOptions(const FakeUsbTree &tree)
{
    UsbPrinterTransport::Options options;
    options.useCups = false;
    options.sysRoot = tree.sys();
    options.devRoot = tree.dev();
    options.stallLimit = 300ms;
    return options;
}

} // namespace

TEST(UsblpDevices, NameComesFromTheDeviceIdThenFromTheUsbStrings)
{
    const std::pair<QByteArray, QString> rows[] = {
        {QByteArray("\x00\x2e" "MFG:EPSON;CMD:ESC/POS;MDL:TM-T20II;CLS:PRINTER;", 48), "EPSON TM-T20II"},
        {"MANUFACTURER:Star;MODEL:TSP100;", "Star TSP100"},
        {"MFG:Citizen;MDL:Citizen CT-S310;", "Citizen CT-S310"},
        {"MDL:POS-80;", "POS-80"},
        {"MFG:Acme;", "Acme"},
        {"CMD:ESC/POS;", ""},
        {"", ""},
    };
    for (const auto &[id, name] : rows)
        EXPECT_EQ(UsblpDevices::nameFromDeviceId(id), name) << id.toStdString();
}

TEST(UsblpDevices, ListsDevicesInNodeOrderWithIdsAndDistinctNames)
{
    FakeUsbTree tree;
    tree.addPrinter("lp10", "MFG:EPSON;MDL:TM-T88V;", "04b8", "0202", {}, {}, false);
    tree.addPrinter("lp0", "MFG:EPSON;MDL:TM-T20II;", "04b8", "0e15");
    // The id file cannot be read (here: it is a folder): the USB strings name the printer.
    const QString spoilt = tree.addPrinter("lp1", QByteArray(), "0416", "5011", "STMicroelectronics", "POS58 Printer");
    QDir().mkpath(spoilt + "/ieee1284_id");
    tree.addPrinter("lp2", "MFG:EPSON;MDL:TM-T20II;", "04b8", "0e15");
    // Other misc USB devices live in the same class.
    QDir().mkpath(tree.sys() + "/class/usbmisc/hiddev0");

    const auto devices = UsblpDevices(tree.sys(), tree.dev()).devices();
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].name, "EPSON TM-T20II (USB 1-lp0)");
    EXPECT_EQ(devices[0].nodePath, tree.dev() + "/usb/lp0");
    EXPECT_EQ(devices[0].vendorId, "1208");
    EXPECT_EQ(devices[0].productId, "3605");
    EXPECT_EQ(devices[1].name, "STMicroelectronics POS58 Printer");
    EXPECT_EQ(devices[1].vendorId, "1046");
    EXPECT_EQ(devices[2].name, "EPSON TM-T20II (USB 1-lp2)");
    EXPECT_EQ(devices[3].name, "EPSON TM-T88V");
    EXPECT_EQ(devices[3].nodePath, tree.dev() + "/usb/lp10");

    EXPECT_TRUE(UsblpDevices(tree.root.filePath("nowhere"), tree.dev()).devices().empty());
}

TEST(UsblpDevices, OpenErrorsTellTheUserWhatToDo)
{
    const QString denied = UsblpDevices::openErrorText("/dev/usb/lp0", EACCES);
    EXPECT_TRUE(denied.contains("/dev/usb/lp0"));
    EXPECT_TRUE(denied.contains("'lp' group"));
    EXPECT_TRUE(denied.contains("usermod -aG lp"));
    EXPECT_EQ(UsblpDevices::openErrorText("/x", EPERM), UsblpDevices::openErrorText("/x", EACCES));
    EXPECT_TRUE(UsblpDevices::openErrorText("/x", ENOENT).contains("no longer attached"));
    EXPECT_TRUE(UsblpDevices::openErrorText("/x", EBUSY).contains("in use"));
}

TEST(UsbTransport, DiscoveryReportsAttachedPrintersWithNodeAndIds)
{
    FakeUsbTree tree;
    tree.addPrinter("lp0", "MFG:EPSON;MDL:TM-T20II;", "04b8", "0e15");
    UsbPrinterTransport transport(offlineOptions(tree));
    QStringList errors;
    const auto found = runReal(scanFor(transport, PrinterTransportType::usb, &errors, 100ms));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "EPSON TM-T20II");
    EXPECT_EQ(found[0].address, tree.dev() + "/usb/lp0");
    EXPECT_EQ(found[0].vendorId, "1208");
    EXPECT_EQ(found[0].productId, "3605");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    if (::geteuid() != 0) {
        // Permission bits only stop an ordinary user: the printer is listed, with the reason it will fail.
        ::chmod(QFile::encodeName(tree.dev() + "/usb/lp0").constData(), 0444);
        EXPECT_EQ(runReal(scanFor(transport, PrinterTransportType::usb, &errors, 100ms)).size(), 1u);
        EXPECT_EQ(errors, QStringList({UsblpDevices::openErrorText(tree.dev() + "/usb/lp0", EACCES)}));
    }

    EXPECT_THROW(transport.discover(PrinterTransportType::network, {}), ZorviError);
}

TEST(UsbTransport, ConnectsByNameAndWritesEveryByteToTheNode)
{
    FakeUsbTree tree;
    tree.addPrinter("lp0", "MFG:EPSON;MDL:TM-T20II;", "04b8", "0e15");
    tree.addPrinter("lp1", "MFG:Star;MDL:TSP100;", "0519", "0003");
    UsbPrinterTransport transport(offlineOptions(tree));

    EXPECT_TRUE(runReal(transport.connect(UsbPrinterModel{"Star TSP100", "", ""}, PrinterTransportType::usb)));
    EXPECT_TRUE(runReal(transport.send(everyByteValue(), PrinterTransportType::usb)));
    EXPECT_EQ(tree.nodeContent("lp1"), everyByteValueRaw());
    EXPECT_TRUE(tree.nodeContent("lp0").isEmpty());

    // A printer whose name changed is still found by its ids when it is the only one of them.
    EXPECT_TRUE(runReal(transport.connect(UsbPrinterModel{"TM-T20II Receipt", "1208", "3605"}, PrinterTransportType::usb)));
    runReal(transport.send({0x1b, 0x40}, PrinterTransportType::usb));
    EXPECT_EQ(tree.nodeContent("lp0"), QByteArray("\x1b\x40"));

    EXPECT_TRUE(runReal(transport.disconnect(PrinterTransportType::usb)));
    EXPECT_THROW(runReal(transport.send({1}, PrinterTransportType::usb)), ZorviError);
}

TEST(UsbTransport, PrintersOfOneModelKeepTheirNamesAndNeverStandInForEachOther)
{
    const QByteArray model = "MFG:EPSON;MDL:TM-T20II;";
    const auto names = [](const FakeUsbTree &tree) {
        QStringList listed;
        for (const auto &device : UsblpDevices(tree.sys(), tree.dev()).devices())
            listed << device.name;
        return listed;
    };

    // The counter's and the kitchen's printer, as the kernel found them one day and the next.
    FakeUsbTree monday;
    monday.addPrinter("lp0", model, "04b8", "0e15");
    monday.setSerial("lp0", "COUNTER1");
    monday.addPrinter("lp1", model, "04b8", "0e15");
    monday.setSerial("lp1", "KITCHEN7");
    FakeUsbTree tuesday;
    tuesday.addPrinter("lp0", model, "04b8", "0e15");
    tuesday.setSerial("lp0", "KITCHEN7");
    tuesday.addPrinter("lp1", model, "04b8", "0e15");
    tuesday.setSerial("lp1", "COUNTER1");
    EXPECT_EQ(names(monday), (QStringList{"EPSON TM-T20II (SN COUNTER1)", "EPSON TM-T20II (SN KITCHEN7)"}));
    EXPECT_EQ(names(tuesday), (QStringList{"EPSON TM-T20II (SN KITCHEN7)", "EPSON TM-T20II (SN COUNTER1)"}));
    UsbPrinterTransport onTuesday(offlineOptions(tuesday));
    EXPECT_TRUE(runReal(onTuesday.connect(UsbPrinterModel{"EPSON TM-T20II (SN KITCHEN7)", "1208", "3605"}, PrinterTransportType::usb)));
    runReal(onTuesday.send({0x41}, PrinterTransportType::usb));
    EXPECT_EQ(tuesday.nodeContent("lp0"), "A");
    EXPECT_TRUE(tuesday.nodeContent("lp1").isEmpty());

    // Without serial numbers (or with one they share) the USB port tells them apart.
    FakeUsbTree plain;
    plain.addPrinter("lp0", model, "04b8", "0e15");
    plain.addPrinter("lp1", model, "04b8", "0e15");
    plain.setSerial("lp0", "0");
    plain.setSerial("lp1", "0");
    EXPECT_EQ(names(plain), (QStringList{"EPSON TM-T20II (USB 1-lp0)", "EPSON TM-T20II (USB 1-lp1)"}));

    // The counter's printer is unplugged: the kitchen's is listed alone under the model's name,
    // still answers to its unit name, and never prints the counter's tickets.
    FakeUsbTree alone;
    alone.addPrinter("lp0", model, "04b8", "0e15");
    alone.setSerial("lp0", "KITCHEN7");
    EXPECT_EQ(names(alone), QStringList{"EPSON TM-T20II"});
    UsbPrinterTransport transport(offlineOptions(alone));
    EXPECT_TRUE(runReal(transport.connect(UsbPrinterModel{"EPSON TM-T20II (SN KITCHEN7)", "1208", "3605"}, PrinterTransportType::usb)));
    for (const char *counter : {"EPSON TM-T20II (SN COUNTER1)", "EPSON TM-T20II (USB 1-lp1)", "EPSON TM-T20II (lp1)"}) {
        try {
            runReal(transport.connect(UsbPrinterModel{counter, "1208", "3605"}, PrinterTransportType::usb));
            ADD_FAILURE() << counter << " connected another printer of its model";
        } catch (const ZorviError &error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("No USB printer named \"%1\" is installed or attached").arg(counter));
        }
    }
}

TEST(UsbTransport, ConnectAndSendFailuresAreClearErrors)
{
    FakeUsbTree tree;
    tree.addPrinter("lp0", "MFG:EPSON;MDL:TM-T20II;", "04b8", "0e15");
    UsbPrinterTransport transport(offlineOptions(tree));

    auto failure = [&](Task<bool> &&task) -> std::string {
        try {
            runReal(std::move(task));
        } catch (const ZorviError &error) {
            return error.what();
        }
        return "<no error>";
    };
    EXPECT_EQ(failure(transport.connect(UsbPrinterModel{"Nope", "", ""}, PrinterTransportType::usb)),
              "No USB printer named \"Nope\" is installed or attached");
    EXPECT_EQ(failure(transport.send({1}, PrinterTransportType::usb)), "No USB printer is connected");
    EXPECT_NE(failure(transport.connect(NetworkPrinterModel{"127.0.0.1"}, PrinterTransportType::network)), "<no error>");

    // The node vanished between listing and opening: the open error is the one the user reads.
    QFile::remove(tree.dev() + "/usb/lp0");
    EXPECT_EQ(QString::fromStdString(failure(transport.connect(UsbPrinterModel{"EPSON TM-T20II", "", ""}, PrinterTransportType::usb))),
              UsblpDevices::openErrorText(tree.dev() + "/usb/lp0", ENOENT));

    if (::geteuid() != 0) {
        // Permission bits only stop an ordinary user.
        tree.write(tree.dev() + "/usb/lp0", {});
        ::chmod(QFile::encodeName(tree.dev() + "/usb/lp0").constData(), 0444);
        const QString text = QString::fromStdString(failure(transport.connect(UsbPrinterModel{"EPSON TM-T20II", "", ""}, PrinterTransportType::usb)));
        EXPECT_TRUE(text.contains("'lp' group")) << text.toStdString();
    }
}

TEST(UsbTransport, WritesThroughAFullDeviceBufferAndGivesUpOnAStalledOne)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("lp0");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // A reader slower than the writer: the pipe fills up and the writer must wait without blocking.
    QByteArray job(1 << 20, '\0');
    for (qsizetype i = 0; i < job.size(); ++i)
        job[i] = char((i * 7 + i / 256) & 0xff);
    QByteArray received;
    const int readerFd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readerFd, 0);
    // A writer of the test's own keeps the pipe from looking closed before the transport opens it.
    int keepOpen = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(keepOpen, 0);
    ::fcntl(readerFd, F_SETFL, 0);
    std::thread reader([&] {
        char buffer[4096];
        while (received.size() < job.size()) {
            const ssize_t n = ::read(readerFd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, n);
        }
    });
    std::string failure;
    try {
        runReal(UsbPrinterTransport::writeToDevice(fifo, job, 5s), 20s);
    } catch (const std::exception &error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        ::close(keepOpen); // with no writer left the reader sees the end
        keepOpen = -1;
    }
    reader.join();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(received.size(), job.size());
    EXPECT_TRUE(received == job);

    // Nobody reads any more: the write stops after the stall limit with a reason, instead of hanging.
    try {
        runReal(UsbPrinterTransport::writeToDevice(fifo, job, 200ms), 10s);
        ADD_FAILURE() << "a stalled device reported success";
    } catch (const ZorviError &error) {
        EXPECT_TRUE(error.text().contains("took no data")) << error.what();
    }
    // A device that keeps taking a little, or nothing, is still bounded by the limit on the whole job.
    try {
        runReal(UsbPrinterTransport::writeToDevice(fifo, job, 5s, 200ms), 10s);
        ADD_FAILURE() << "a job past its time limit reported success";
    } catch (const ZorviError &error) {
        EXPECT_TRUE(error.text().contains("did not take the job within")) << error.what();
    }
    if (keepOpen >= 0)
        ::close(keepOpen);
    ::close(readerFd);
}

// The port status byte of a usblp printer: only paper out and offline hold a ticket back.
TEST(UsblpPortStatus, PaperEmptySelectedAndErrorLinesTable)
{
    struct Row {
        int portStatus;
        const char *problem;
        bool canPrint;
    };
    const Row rows[] = {
        {0x18, "", true},                 // selected, no error
        {0x38, "out of paper", false},    // paper empty
        {0x30, "out of paper", false},    // paper empty with the error line it brings
        {0x08, "offline", false},         // not selected
        {0x10, "recoverable error", true}, // an error the byte does not name
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.portStatus);
        const escpos::PrinterStatus status = usblpPortStatus(row.portStatus);
        EXPECT_EQ(escpos::problemText(status), QString::fromLatin1(row.problem));
        EXPECT_EQ(status.canPrint(), row.canPrint);
    }
}

// A two-way usblp device stood in for by one end of a socket pair; the printer thread on the other
// end reads the twelve request bytes and writes what it is given.
TEST(UsblpReadBack, AnswersOfATwoWayDeviceAreReadWithinTheBound)
{
    escpos::PrinterStatus coverOpen{false, true, escpos::PaperLevel::Ok, escpos::PrinterFault::None, false};
    escpos::PrinterStatus nearEnd{true, false, escpos::PaperLevel::NearEnd, escpos::PrinterFault::None, false};
    auto answersOf = [](const escpos::PrinterStatus &status) {
        QByteArray bytes;
        for (int request = 1; request <= 4; ++request)
            bytes += char(escpos::statusAnswer(request, status));
        return bytes;
    };
    struct Row {
        const char *what;
        QByteArray answer;
        escpos::PrinterStatus expected;
    };
    const Row rows[] = {
        {"cover open", answersOf(coverOpen), coverOpen},
        {"paper near end", answersOf(nearEnd), nearEnd},
        {"silent", {}, {}},
        {"bytes that break the fixed bits", QByteArray("\xff\xff\xff\xff", 4), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
        std::thread printer([&] {
            ::fcntl(ends[1], F_SETFL, 0);
            char requests[12];
            qsizetype got = 0;
            while (got < qsizetype(sizeof requests)) {
                const ssize_t n = ::read(ends[1], requests + got, sizeof requests - size_t(got));
                if (n <= 0)
                    return;
                got += n;
            }
            if (!row.answer.isEmpty())
                ::write(ends[1], row.answer.constData(), size_t(row.answer.size()));
        });
        EXPECT_EQ(runReal(askUsblpDevice(ends[0], 300ms)), row.expected);
        ::shutdown(ends[0], SHUT_RDWR);
        printer.join();
        ::close(ends[0]);
        ::close(ends[1]);
    }
}

// Only the driver's own answer makes a device two-way: a file or a socket never is.
TEST(UsblpReadBack, NothingButATwoWayUsblpNodeCountsAsTwoWay)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("lp0"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_FALSE(usblpIsTwoWay(file.handle()));
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    EXPECT_FALSE(usblpIsTwoWay(ends[0]));
    ::close(ends[0]);
    ::close(ends[1]);
}
