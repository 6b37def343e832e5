#include "platform/usb_transport.h"

#include "core/async/post.h"
#include "core/async/seconds_text.h"
#include "core/printer/printer_error.h"
#include "core/printer/untaken_bytes_error.h"
#include "platform/blocking_call.h"
#include "platform/cups_queue_state.h"
#include "platform/usblp_port_status.h"
#include "platform/usblp_read_back.h"
#include "platform/first_signal.h"
#include "platform/receipt_queue_rule.h"
#include "platform/require_transport_type.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zorvi {

namespace {

void requireUsb(PrinterTransportType type)
{
    requireTransportType(type, PrinterTransportType::usb, QStringLiteral("USB"));
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

int openForWriting(const QString &nodePath)
{
    const QByteArray path = QFile::encodeName(nodePath);
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw ZorviError(UsblpDevices::openErrorText(nodePath, errno));
    // Without it the driver keeps retrying a printer out of paper for as long as a write waits;
    // with it such a write fails (ENOSPC), which the stall handling names. Not a usblp node: ignored.
    ::ioctl(fd, LPABORT, 1);
    return fd;
}

// What the driver means by ENOSPC on a write (with LPABORT set): the paper is out.
escpos::PrinterStatus outOfPaper()
{
    escpos::PrinterStatus status;
    status.paper = escpos::PaperLevel::Out;
    return status;
}

// True when `fd` can take more bytes, false when `limit` passed first.
Task<bool> waitWritable(int fd, Milliseconds limit)
{
    QSocketNotifier notifier(fd, QSocketNotifier::Write);
    FirstSignal<bool> writable(limit, false);
    writable.on(&notifier, &QSocketNotifier::activated, [&notifier] {
        // Write readiness holds until the bytes are written: without this it would fire on every pass.
        notifier.setEnabled(false);
        return true;
    });
    co_return co_await writable.wait();
}

class UsbScan final : public DiscoveryScan
{
public:
    struct Shared {
        bool stopped = false;
        DiscoveryHandlers handlers;
    };

    explicit UsbScan(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    ~UsbScan() override { m_shared->stopped = true; }

    Task<> cancel() override
    {
        // A listing still on its way from the print server is dropped when it arrives.
        m_shared->stopped = true;
        co_return;
    }

private:
    std::shared_ptr<Shared> m_shared;
};

Task<> runUsbScan(std::shared_ptr<UsbScan::Shared> shared, UsblpDevices usblp, const CupsPrinters *cups,
                  QThreadPool *pool, Milliseconds serverLimit)
{
    // Devices are reported from the event loop, never from inside discover().
    co_await YieldToEventLoop{};
    if (shared->stopped)
        co_return;

    // Attached printers first: they are known at once, while the print server may be slow.
    try {
        for (const UsblpDevices::Device &device : usblp.devices()) {
            if (shared->stopped)
                co_return;
            shared->handlers.onDevice(FoundPrinter{device.name, device.nodePath, device.vendorId, device.productId});
            // Listed all the same, but the user learns before the first print why it will fail.
            if (::access(QFile::encodeName(device.nodePath).constData(), W_OK) != 0 && (errno == EACCES || errno == EPERM))
                shared->handlers.onError(UsblpDevices::openErrorText(device.nodePath, EACCES));
        }
    } catch (...) {
        if (!shared->stopped)
            shared->handlers.onError(errorText(std::current_exception()));
    }

    if (!cups)
        co_return;
    try {
        // Named rather than temporary: the compiler mishandles temporaries of an awaited expression.
        const CupsPrinters printers = *cups;
        std::function<std::vector<CupsPrinters::Queue>()> work = [printers] { return printers.queues(); };
        QString timeoutText = QStringLiteral("The print server did not list its printers within %1").arg(secondsText(serverLimit));
        const std::vector<CupsPrinters::Queue> queues =
            co_await runBlocking<std::vector<CupsPrinters::Queue>>(*pool, std::move(work), serverLimit, std::move(timeoutText));
        for (const CupsPrinters::Queue &queue : queues) {
            if (shared->stopped)
                co_return;
            if (!takesReceiptJobs(queue))
                continue;
            shared->handlers.onDevice(FoundPrinter{queue.name, {}, {}, {}});
        }
    } catch (...) {
        if (!shared->stopped)
            shared->handlers.onError(errorText(std::current_exception()));
    }
}

} // namespace

UsbPrinterTransport::UsbPrinterTransport() : UsbPrinterTransport(Options{}) {}

UsbPrinterTransport::UsbPrinterTransport(Options options)
    : m_options(std::move(options)),
      m_cups(m_options.cupsServer, 5000, int(std::max<qint64>(1, m_options.serverLimit.count() / 1000))),
      m_usblp(m_options.sysRoot, m_options.devRoot)
{
    m_pool.setMaxThreadCount(4);
    m_pool.setExpiryTimeout(30000);
}

UsbPrinterTransport::~UsbPrinterTransport()
{
    m_pool.waitForDone();
}

std::unique_ptr<DiscoveryScan> UsbPrinterTransport::discover(PrinterTransportType type, DiscoveryHandlers handlers)
{
    requireUsb(type);
    auto shared = std::make_shared<UsbScan::Shared>();
    shared->handlers = std::move(handlers);
    runUsbScan(shared, m_usblp, m_options.useCups ? &m_cups : nullptr, &m_pool, m_options.serverLimit);
    return std::make_unique<UsbScan>(shared);
}

Task<bool> UsbPrinterTransport::connect(PrinterModel model, PrinterTransportType type)
{
    requireUsb(type);
    const auto *usb = std::get_if<UsbPrinterModel>(&model);
    if (!usb)
        throw ZorviError(QStringLiteral("The USB transport got the connection settings of another printer type"));
    const QString name = usb->name.value_or(QString());
    const QString vendorId = usb->vendorId.value_or(QString());
    const QString productId = usb->productId.value_or(QString());
    m_target.reset();

    QString serverProblem;
    if (m_options.useCups && !name.isEmpty()) {
        std::optional<CupsPrinters::Queue> queue;
        try {
            const CupsPrinters printers = m_cups;
            std::function<std::optional<CupsPrinters::Queue>()> work = [printers, name] { return printers.queue(name); };
            QString timeoutText = QStringLiteral("The print server did not answer within %1").arg(secondsText(m_options.serverLimit));
            queue = co_await runBlocking<std::optional<CupsPrinters::Queue>>(m_pool, std::move(work), m_options.serverLimit,
                                                                             std::move(timeoutText));
        } catch (...) {
            // Without a print server an attached printer may still be there.
            serverProblem = errorText(std::current_exception());
        }
        if (queue) {
            if (!queue->acceptingJobs)
                throw ZorviError(QStringLiteral("The printer \"%1\" is set to reject jobs in the print server").arg(name));
            m_target = Target{Target::Kind::cupsQueue, name, {}};
            co_return true;
        }
    }

    const std::vector<UsblpDevices::Device> devices = m_usblp.devices();
    const UsblpDevices::Device *chosen = nullptr;
    for (const UsblpDevices::Device &device : devices)
        if (device.name == name)
            chosen = &device;
    // A unit named beside a sibling of its model, now listed alone (the sibling was unplugged).
    for (const UsblpDevices::Device &device : devices)
        if (!chosen && device.unitNames.contains(name))
            chosen = &device;
    // The same printer under another name (its name could not be read this time, say): take it
    // when it is the only one with its ids. Never for a name that picked one unit among several
    // alike: another unit of that model is another printer.
    if (!chosen && !vendorId.isEmpty() && !productId.isEmpty() && !UsblpDevices::isUnitName(name)) {
        int matches = 0;
        for (const UsblpDevices::Device &device : devices) {
            if (device.vendorId == vendorId && device.productId == productId) {
                chosen = &device;
                ++matches;
            }
        }
        if (matches != 1)
            chosen = nullptr;
    }
    if (chosen) {
        FileDescriptor probe{openForWriting(chosen->nodePath)};
        m_target = Target{Target::Kind::usblpDevice, chosen->name, chosen->nodePath};
        co_return true;
    }

    QString text = QStringLiteral("No USB printer named \"%1\" is installed or attached").arg(name);
    if (!serverProblem.isEmpty())
        text += QStringLiteral(" (print server: %1)").arg(serverProblem);
    throw ZorviError(text);
}

Task<bool> UsbPrinterTransport::send(ByteList bytes, PrinterTransportType type)
{
    requireUsb(type);
    if (!m_target)
        throw ZorviError(QStringLiteral("No USB printer is connected"));
    const Target target = *m_target;
    const QByteArray data = toRawBytes(bytes);
    if (target.kind == Target::Kind::cupsQueue) {
        const CupsPrinters printers = m_cups;
        const QString name = target.name;
        const Milliseconds jobLimit = m_options.queuedJobLimit;
        std::function<bool()> work = [printers, name, data, jobLimit] {
            const QDeadlineTimer deadline(jobLimit.count());
            const int job = printers.printRaw(name, data, QStringLiteral("Zorvi POS"));
            return printers.waitUntilPrinted(name, job, deadline);
        };
        // The work cancels a late job itself; this limit only covers a server that stopped answering.
        QString timeoutText = QStringLiteral("The print server stopped answering about the job for \"%1\"; it may still print")
                                  .arg(name);
        const bool printed = co_await runBlocking<bool>(m_pool, std::move(work), jobLimit + 2 * m_options.serverLimit,
                                                        std::move(timeoutText));
        if (!printed)
            throw ZorviError(QStringLiteral("The printer \"%1\" did not print the job within %2; the print server cancelled it, "
                                            "so it will not print later")
                                 .arg(name, secondsText(jobLimit)));
        co_return true;
    }
    co_await writeToDevice(target.nodePath, data, m_options.stallLimit, m_options.jobLimit);
    co_return true;
}

Task<bool> UsbPrinterTransport::disconnect(PrinterTransportType type)
{
    requireUsb(type);
    // Nothing is held open between jobs: the print server or the device stays free for others.
    m_target.reset();
    co_return true;
}

Task<PrinterCondition> UsbPrinterTransport::status(PrinterTransportType type)
{
    requireUsb(type);
    if (!m_target)
        co_return PrinterCondition{};
    const Target target = *m_target;
    if (target.kind == Target::Kind::usblpDevice) {
        const std::optional<int> portStatus = readUsblpPortStatus(target.nodePath);
        const PrinterCondition fromPort = portStatus ? PrinterCondition{usblpPortStatus(*portStatus), {}} : PrinterCondition{};
        FileDescriptor device{::open(QFile::encodeName(target.nodePath).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
        if (device.fd < 0 || !usblpIsTwoWay(device.fd))
            co_return fromPort;
        const escpos::PrinterStatus answered = co_await askUsblpDevice(device.fd, m_options.statusAnswer);
        // The printer's own answers name more than the port's lines; without them the port's stand.
        co_return answered.answered() ? PrinterCondition{answered, {}} : fromPort;
    }
    const QString server = m_options.cupsServer;
    std::function<CupsQueueState()> work = [server, name = target.name] { return readCupsQueueState(server, name); };
    QString timeoutText = QStringLiteral("The print server did not answer within %1").arg(secondsText(m_options.serverLimit));
    const CupsQueueState state =
        co_await runBlocking<CupsQueueState>(m_pool, std::move(work), m_options.serverLimit, std::move(timeoutText));
    co_return PrinterCondition{{}, state.problem()};
}

Task<> UsbPrinterTransport::writeToDevice(QString nodePath, QByteArray data, Milliseconds stallLimit, Milliseconds totalLimit)
{
    FileDescriptor device{openForWriting(nodePath)};
    const QDeadlineTimer deadline(totalLimit.count());
    const QString tooSlow = QStringLiteral("The USB printer %1 did not take the job within %2").arg(nodePath, secondsText(totalLimit));
    auto nextWait = [&] {
        if (deadline.hasExpired())
            throw ZorviError(tooSlow);
        return std::min(stallLimit, Milliseconds(deadline.remainingTime()));
    };
    const QString stalled =
        QStringLiteral("The USB printer %1 took no data for %2; check that it is on, has paper and its cover is closed")
            .arg(nodePath, secondsText(stallLimit));
    qsizetype offset = 0;
    auto stoppedText = [&](const QString &problem) {
        return QStringLiteral("The USB printer %1 stopped: %2; it took %3 of %4 bytes")
            .arg(nodePath, problem, QString::number(offset), QString::number(data.size()));
    };
    while (offset < data.size()) {
        const ssize_t written = ::write(device.fd, data.constData() + offset, size_t(data.size() - offset));
        if (written > 0) {
            offset += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == ENOSPC)
            throw UntakenBytesError(stoppedText(escpos::problemText(outOfPaper())), offset, data.size());
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            const int error = errno;
            if (error == ENODEV || error == ENOENT || error == EIO)
                throw ZorviError(QStringLiteral("The USB printer %1 went away while printing: %2")
                                     .arg(nodePath, QString::fromLocal8Bit(std::strerror(error))));
            throw ZorviError(QStringLiteral("Writing to the USB printer %1 failed: %2")
                                 .arg(nodePath, QString::fromLocal8Bit(std::strerror(error))));
        }
        const Milliseconds wait = nextWait();
        if (!co_await waitWritable(device.fd, wait)) {
            // A stall is most often the paper: say so, and how much of the job the printer took.
            const std::optional<int> portStatus = readUsblpPortStatus(nodePath);
            const QString problem = portStatus ? escpos::problemText(usblpPortStatus(*portStatus)) : QString();
            if (wait >= stallLimit && !problem.isEmpty())
                throw UntakenBytesError(stoppedText(problem), offset, data.size());
            throw ZorviError(wait < stallLimit ? tooSlow : stalled);
        }
    }
    // The driver may still hold the last piece; closing now could drop it.
    const Milliseconds wait = nextWait();
    if (!co_await waitWritable(device.fd, wait))
        throw ZorviError(wait < stallLimit ? tooSlow : stalled);
}

} // namespace zorvi
