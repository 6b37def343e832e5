#include "platform/network_transport.h"

#include "core/async/attempt.h"
#include "core/async/seconds_text.h"
#include "core/printer/printer_error.h"
#include "core/printer/untaken_bytes_error.h"
#include "platform/first_signal.h"
#include "platform/printer_answers.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace zorvi {

namespace {

constexpr qint64 kMebibyte = 1024 * 1024;
// Nothing signals the printer's acknowledgements; they are looked at this often while closing.
constexpr Milliseconds kFlushPoll{10};

constexpr Milliseconds kFirstBusyBackoff{100};
constexpr Milliseconds kLastBusyBackoff{1000};

enum class SocketOutcome { reached, failed, timedOut };

// A printer that refused the connection: worth another try while it may be busy.
class BusyPrinterError : public ZorviError
{
public:
    using ZorviError::ZorviError;
};

// Waits until `reached()` holds, the socket fails or closes first, or `limit` passes.
// Qt's own signals are watched directly: a refused connection reports its error at once,
// and only a silent peer runs into the limit. What no signal announces is polled every `poll`.
Task<SocketOutcome> waitForSocket(QTcpSocket &socket, Milliseconds limit, std::function<bool()> reached,
                                  Milliseconds poll = Milliseconds(0))
{
    if (reached())
        co_return SocketOutcome::reached;
    if (socket.state() == QAbstractSocket::UnconnectedState)
        co_return SocketOutcome::failed;

    auto check = [&]() -> std::optional<SocketOutcome> {
        if (reached())
            return SocketOutcome::reached;
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return SocketOutcome::failed;
        return std::nullopt;
    };
    // An error that comes after the goal was reached does not undo it.
    auto fail = [&] { return reached() ? SocketOutcome::reached : SocketOutcome::failed; };
    FirstSignal<SocketOutcome> outcome(limit, SocketOutcome::timedOut);
    outcome.on(&socket, &QAbstractSocket::connected, check)
        .on(&socket, &QAbstractSocket::bytesWritten, check)
        .on(&socket, &QAbstractSocket::stateChanged, check)
        .on(&socket, &QAbstractSocket::disconnected, check)
        .on(&socket, &QAbstractSocket::errorOccurred, fail)
        .on(&socket, &QObject::destroyed, [] { return SocketOutcome::failed; });
    if (poll.count() > 0)
        outcome.poll(poll, check);
    co_return co_await outcome.wait();
}

// Bytes the operating system still holds for the peer: not yet sent, or sent and not yet
// acknowledged. Closing before this reaches zero risks the tail of a job: a status byte from
// the printer arriving after our close turns it into a reset that discards what is queued.
qint64 unacknowledgedBytes(const QTcpSocket &socket)
{
#ifdef Q_OS_LINUX
    int queued = 0;
    if (socket.socketDescriptor() >= 0 && ::ioctl(static_cast<int>(socket.socketDescriptor()), SIOCOUTQ, &queued) == 0)
        return queued;
#else
    Q_UNUSED(socket);
#endif
    return 0;
}

// Tells a printer that takes a job slowly from one that stopped taking it: what it has not taken
// must shrink at least once in every `window`.
class JobProgress
{
public:
    JobProgress(const QTcpSocket &socket, Milliseconds window) : m_socket(socket), m_window(window)
    {
        m_left = untaken();
        m_sinceProgress.start();
    }

    // False once the printer has taken everything or stopped taking bytes.
    bool moving()
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return false;
        const qint64 left = untaken();
        if (left == 0)
            return false;
        if (left < m_left) {
            m_left = left;
            m_sinceProgress.restart();
        }
        m_stopped = m_sinceProgress.hasExpired(m_window.count());
        return !m_stopped;
    }
    bool stopped() const { return m_stopped; }

private:
    qint64 untaken() const { return m_socket.bytesToWrite() + unacknowledgedBytes(m_socket); }

    const QTcpSocket &m_socket;
    Milliseconds m_window;
    qint64 m_left = 0;
    QElapsedTimer m_sinceProgress;
    bool m_stopped = false;
};

QString endpointText(const QString &host, int port)
{
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    return shownHost + u':' + QString::number(port);
}

} // namespace

NetworkPrinterTransport::NetworkPrinterTransport(NetworkTransportLimits limits)
    : m_limits(limits), m_silent(limits.silentRecheck)
{
}

NetworkPrinterTransport::~NetworkPrinterTransport()
{
    dropConnection();
}

std::unique_ptr<DiscoveryScan> NetworkPrinterTransport::discover(PrinterTransportType, DiscoveryHandlers)
{
    return finishedScan();
}

bool NetworkPrinterTransport::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void NetworkPrinterTransport::dropConnection()
{
    m_answers.reset();
    if (SocketPtr socket = std::exchange(m_socket, nullptr))
        socket->abort();
}

Milliseconds NetworkPrinterTransport::sendLimit(qint64 size) const
{
    const qint64 extraMebibytes = size > kMebibyte ? (size - 1) / kMebibyte : 0;
    return m_limits.send + m_limits.sendPerExtraMebibyte * extraMebibytes;
}

Task<bool> NetworkPrinterTransport::connect(PrinterModel model, PrinterTransportType)
{
    const auto *network = std::get_if<NetworkPrinterModel>(&model);
    if (!network)
        throw ZorviError(QStringLiteral("The network transport cannot open a USB or Bluetooth printer"));
    const QString host = network->ipAddress.trimmed();
    const QString endpoint = endpointText(host, network->port);
    if (host.isEmpty())
        throw ZorviError(QStringLiteral("Cannot connect to network printer: no address given"));
    if (network->port < 1 || network->port > 65535)
        throw ZorviError(QStringLiteral("Cannot connect to printer at %1: invalid port").arg(endpoint));

    // One connection per job: whatever is still open belongs to an earlier job.
    dropConnection();
    m_host = host;
    m_port = network->port;
    m_connectTimeout = network->timeout;
    co_await openWhileBusy(QDeadlineTimer(m_limits.busyRetry.count()));
    co_return true;
}

QString NetworkPrinterTransport::busyText(const QString &reason) const
{
    return QStringLiteral("Cannot connect to printer at %1: %2; the printer is busy or refuses connections (tried for %3)")
        .arg(m_endpoint, reason, secondsText(m_limits.busyRetry));
}

Task<> NetworkPrinterTransport::pauseBeforeRetry(QDeadlineTimer busyDeadline, Milliseconds &backoff)
{
    const Milliseconds wait = std::min(backoff, Milliseconds(busyDeadline.remainingTime()));
    FirstSignal<bool> pause(wait, true);
    co_await pause.wait();
    backoff = std::min(backoff * 2, kLastBusyBackoff);
}

Task<> NetworkPrinterTransport::openWhileBusy(QDeadlineTimer busyDeadline)
{
    // Many printers take one connection at a time and refuse the rest while they print.
    Milliseconds backoff = kFirstBusyBackoff;
    for (;;) {
        const Failure refused = co_await attempt(openSocket(m_host, m_port, m_connectTimeout));
        if (!refused)
            co_return;
        if (!isError<BusyPrinterError>(refused.exception))
            std::rethrow_exception(refused.exception);
        if (busyDeadline.hasExpired())
            throw ZorviError(busyText(errorText(refused.exception)));
        co_await pauseBeforeRetry(busyDeadline, backoff);
    }
}

Task<NetworkPrinterTransport::SocketPtr> NetworkPrinterTransport::openSocket(QString host, int port, Milliseconds timeout)
{
    const QString endpoint = endpointText(host, port);
    // Deleted from the event loop: the last owner may let go inside one of the socket's own signals.
    SocketPtr socket(new QTcpSocket, [](QTcpSocket *s) { s->deleteLater(); });
    auto answers = std::make_shared<PrinterAnswers>(*socket);
    m_socket = socket;
    m_answers = answers;
    m_endpoint = endpoint;
    m_jobSize = 0;
    m_requestsAfterJob = 0;
    m_jobDeadline = QDeadlineTimer();

    socket->connectToHost(host, static_cast<quint16>(port));
    const SocketOutcome outcome = co_await waitForSocket(
        *socket, timeout, [s = socket.get()] { return s->state() == QAbstractSocket::ConnectedState; });
    const bool stillCurrent = m_socket == socket;
    if (outcome == SocketOutcome::reached && stillCurrent) {
        // Status questions are a few bytes that must not wait for the printer to acknowledge the
        // ticket's last segment.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        co_return socket;
    }

    socket->abort();
    if (stillCurrent) {
        m_socket.reset();
        m_answers.reset();
    }
    if (!stillCurrent)
        throw ZorviError(QStringLiteral("Connection to printer at %1 was replaced by another one").arg(endpoint));
    if (outcome == SocketOutcome::timedOut)
        throw ZorviError(QStringLiteral("Cannot connect to printer at %1: no answer within %2 ms")
                             .arg(endpoint, QString::number(timeout.count())));
    if (socket->error() == QAbstractSocket::ConnectionRefusedError)
        throw BusyPrinterError(socket->errorString());
    throw ZorviError(QStringLiteral("Cannot connect to printer at %1: %2").arg(endpoint, socket->errorString()));
}

Task<bool> NetworkPrinterTransport::send(ByteList bytes, PrinterTransportType)
{
    const SocketPtr socket = m_socket;
    if (!socket)
        throw ZorviError(QStringLiteral("Cannot send to network printer: not connected"));
    const QString endpoint = m_endpoint;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        const QString reason = socket->error() == QAbstractSocket::UnknownSocketError
            ? QStringLiteral("the connection is closed")
            : socket->errorString();
        m_socket.reset();
        throw ZorviError(QStringLiteral("Cannot send to printer at %1: %2").arg(endpoint, reason));
    }

    const QByteArray data = toRawBytes(bytes);
    m_jobSize = data.size();
    m_requestsAfterJob = 0;
    m_jobDeadline = QDeadlineTimer(sendLimit(data.size()).count());
    if (data.isEmpty())
        co_return true;
    // Counted as the operating system takes the bytes: after a failure Qt drops its buffer,
    // so what is still pending no longer tells how far the job got.
    qint64 written = 0;
    QObject counter;
    QObject::connect(socket.get(), &QIODevice::bytesWritten, &counter, [&written](qint64 count) { written += count; });
    if (socket->write(data) != data.size()) {
        const QString reason = socket->errorString();
        dropConnection();
        throw ZorviError(QStringLiteral("Cannot send to printer at %1: %2").arg(endpoint, reason));
    }

    const Milliseconds limit = sendLimit(data.size());
    const SocketOutcome outcome = co_await waitForSocket(*socket, limit, [s = socket.get()] {
        return s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() == 0;
    });
    if (outcome == SocketOutcome::reached)
        co_return true;

    const QString reason = outcome == SocketOutcome::timedOut
        ? QStringLiteral("the printer did not take the whole job within %1 ms").arg(limit.count())
        : socket->errorString();
    // A job cut short must not be finished by a later one on the same connection.
    socket->abort();
    if (m_socket == socket)
        m_socket.reset();
    throw ZorviError(QStringLiteral("Sending to printer at %1 failed after %2 of %3 bytes: %4")
                         .arg(endpoint, QString::number(written), QString::number(data.size()), reason));
}

Task<PrinterCondition> NetworkPrinterTransport::status(PrinterTransportType)
{
    // Behind a job the question waits for the job; silence there says nothing about the printer.
    const bool behindJob = m_jobSize > 0;
    const QDeadlineTimer busyDeadline(m_limits.busyRetry.count());
    Milliseconds backoff = kFirstBusyBackoff;
    for (;;) {
        const SocketPtr socket = m_socket;
        const std::shared_ptr<PrinterAnswers> answers = m_answers;
        const QString endpoint = m_endpoint;
        if (!socket || !answers || !m_silent.worthAsking(endpoint))
            co_return PrinterCondition{};
        if (behindJob && socket->state() == QAbstractSocket::ConnectedState)
            m_requestsAfterJob += qint64(escpos::statusRequests().size());
        JobProgress job(*socket, m_limits.stoppedTaking);
        std::function<bool()> jobMoving;
        if (behindJob)
            jobMoving = [&] { return !m_jobDeadline.hasExpired() && job.moving(); };
        const escpos::PrinterStatus status = socket->state() == QAbstractSocket::ConnectedState
            ? co_await answers->ask(m_limits.statusAnswer, jobMoving)
            : escpos::PrinterStatus{};
        const bool stillOpen = m_socket == socket && socket->state() == QAbstractSocket::ConnectedState;
        if (behindJob && !status.answered() && job.stopped())
            co_return PrinterCondition{status, {}, true};
        if (stillOpen || behindJob || status.answered()) {
            if (stillOpen && !behindJob)
                m_silent.note(endpoint, status.answered());
            co_return PrinterCondition{status, {}};
        }
        // Closed by the printer before the job: it took the connection only to drop it, as one
        // busy with another computer does.
        if (busyDeadline.hasExpired())
            throw ZorviError(busyText(QStringLiteral("the printer closed each connection at once")));
        co_await pauseBeforeRetry(busyDeadline, backoff);
        co_await openWhileBusy(busyDeadline);
    }
}

Task<bool> NetworkPrinterTransport::disconnect(PrinterTransportType)
{
    const SocketPtr socket = std::exchange(m_socket, nullptr);
    const std::shared_ptr<PrinterAnswers> answers = std::exchange(m_answers, nullptr);
    if (!socket)
        co_return false;
    const QString endpoint = m_endpoint;
    if (socket->state() == QAbstractSocket::UnconnectedState)
        co_return true;

    // First every byte out of Qt's buffer and acknowledged by the printer, then the close. A
    // printer that stopped for paper keeps its connection while the job's send limit runs.
    const Milliseconds flushLimit = std::max(m_limits.closeFlush, Milliseconds(m_jobDeadline.remainingTime()));
    const SocketOutcome flushed = co_await waitForSocket(
        *socket, flushLimit,
        [s = socket.get()] { return s->bytesToWrite() == 0 && unacknowledgedBytes(*s) == 0; }, kFlushPoll);
    const qint64 buffered = socket->bytesToWrite();
    const qint64 unacknowledged = unacknowledgedBytes(*socket);
    if (flushed == SocketOutcome::failed) {
        const QString reason = socket->errorString();
        socket->abort();
        throw ZorviError(QStringLiteral("Closing the connection to printer at %1 failed: %2").arg(endpoint, reason));
    }
    if (buffered > 0) {
        // Never handed to the operating system: closing gracefully would not deliver them either.
        socket->abort();
        throw ZorviError(QStringLiteral("Closing the connection to printer at %1 failed: %2 bytes still unsent after %3 ms")
                             .arg(endpoint, QString::number(buffered), QString::number(flushLimit.count())));
    }
    socket->readAll();
    // Qt's buffer is empty, so this closes now; the operating system keeps delivering whatever
    // a slow printer has not acknowledged yet.
    socket->disconnectFromHost();
    if (flushed == SocketOutcome::timedOut && unacknowledged > 0) {
        const qint64 untakenOfJob = std::clamp(unacknowledged - m_requestsAfterJob, qint64(0), m_jobSize);
        const qint64 taken = m_jobSize - untakenOfJob;
        const QString text = QStringLiteral("Closing the connection to printer at %1: the printer took %2 of %3 bytes; "
                                            "%4 bytes not yet acknowledged after %5 ms")
                                 .arg(endpoint, QString::number(taken), QString::number(m_jobSize),
                                      QString::number(unacknowledged), QString::number(flushLimit.count()));
        if (untakenOfJob > 0)
            throw UntakenBytesError(text, taken, m_jobSize);
        throw ZorviError(text);
    }
    co_return true;
}

} // namespace zorvi
