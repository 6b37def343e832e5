/*
 * Drives receipt printers over classic Bluetooth serial links. A discovery scan reports only
 * devices that look like receipt printers. connect opens an RFCOMM socket to the Serial Port
 * service and keeps it as the single current connection, closing any earlier one first. send
 * writes a job and waits, within one deadline, until the socket has passed on every byte. status
 * asks through the connection's PrinterAnswers unless m_silent.worthAsking refuses the address.
 * send and status keep their own copy of the connection pointer, so a connection replaced while
 * they wait stays alive until they finish.
 */
#include "platform/bluetooth_transport.h"

#include "core/async/seconds_text.h"
#include "core/printer/printer_error.h"
#include "platform/first_signal.h"
#include "platform/printer_answers.h"
#include "platform/require_transport_type.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QDeadlineTimer>

namespace zorvi {

namespace {

void requireBluetooth(PrinterTransportType type)
{
    requireTransportType(type, PrinterTransportType::bluetooth, QStringLiteral("Bluetooth"));
}

bool looksLikeReceiptPrinter(const QBluetoothDeviceInfo &info)
{
    // Low-energy-only devices are refused; after that, the serial-port service or the imaging
    // printer class decides.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::BaseRateCoreConfiguration))
        return false;
    if (info.serviceUuids().contains(QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort)))
        return true;
    // Many printers announce no services before pairing but do say what they are.
    return info.majorDeviceClass() == QBluetoothDeviceInfo::ImagingDevice
           && (info.minorDeviceClass() & QBluetoothDeviceInfo::ImagePrinter);
}

class BluetoothScan final : public DiscoveryScan
{
public:
    explicit BluetoothScan(DiscoveryHandlers handlers) : m_agent(new QBluetoothDeviceDiscoveryAgent)
    {
        // Without an adapter the agent reports its error from inside start(): listen first.
        QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, &m_context,
                         [onDevice = handlers.onDevice](const QBluetoothDeviceInfo &info) {
                             // Devices not taken as printers are skipped without calling the
                             // handler.
                             if (const auto printer = BluetoothPrinterTransport::foundPrinter(info))
                                 onDevice(*printer);
                         });
        QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, &m_context,
                         [onError = handlers.onError, agent = m_agent](QBluetoothDeviceDiscoveryAgent::Error) {
                             onError(agent->errorString());
                         });
        m_agent->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    }

    ~BluetoothScan() override { stop(); }

    Task<> cancel() override
    {
        stop();
        co_return;
    }

private:
    void stop()
    {
        // stop can run twice, from cancel and then from the destructor; the null pointer makes the
        // second call do nothing.
        if (!m_agent)
            return;
        // The context object receives both lambdas, so disconnecting it removes exactly those two,
        // and no handler runs after stop even if the agent still emits.
        QObject::disconnect(m_agent, nullptr, &m_context, nullptr);
        if (m_agent->isActive())
            m_agent->stop();
        // deleteLater leaves the deletion to the event loop, so a stop reached from inside an
        // agent signal does not delete the agent during its own emit.
        m_agent->deleteLater();
        m_agent = nullptr;
    }

    QObject m_context;
    QBluetoothDeviceDiscoveryAgent *m_agent;
};

} // namespace

struct BluetoothPrinterTransport::Connection {
    std::unique_ptr<QBluetoothSocket> socket;
    QString label;
    QString address;
    // After the socket: goes first.
    std::shared_ptr<PrinterAnswers> answers;
    // A question behind a job may wait for the job's bytes; its silence says nothing of the printer.
    bool jobSent = false;
};

BluetoothPrinterTransport::BluetoothPrinterTransport() : BluetoothPrinterTransport(Options{}) {}

BluetoothPrinterTransport::BluetoothPrinterTransport(Options options)
    : m_options(options), m_silent(options.silentRecheck)
{
}

BluetoothPrinterTransport::~BluetoothPrinterTransport()
{
    // abort drops the link at once, without waiting for a graceful close.
    if (m_connection && m_connection->socket)
        m_connection->socket->abort();
}

std::optional<FoundPrinter> BluetoothPrinterTransport::foundPrinter(const QBluetoothDeviceInfo &info)
{
    if (!looksLikeReceiptPrinter(info))
        return std::nullopt;
    const QString address = info.address().toString();
    const QString name = info.name().trimmed();
    // Devices without a name are listed under their address.
    return FoundPrinter{name.isEmpty() ? address : name, address, {}, {}};
}

bool BluetoothPrinterTransport::hasAdapter()
{
    return !QBluetoothLocalDevice::allDevices().isEmpty();
}

std::unique_ptr<DiscoveryScan> BluetoothPrinterTransport::discover(PrinterTransportType type, DiscoveryHandlers handlers)
{
    requireBluetooth(type);
    return std::make_unique<BluetoothScan>(std::move(handlers));
}

Task<bool> BluetoothPrinterTransport::connect(PrinterModel model, PrinterTransportType type)
{
    requireBluetooth(type);
    const auto *bluetooth = std::get_if<BluetoothPrinterModel>(&model);
    if (!bluetooth)
        throw ZorviError(QStringLiteral("The Bluetooth transport got the connection settings of another printer type"));
    // m_connection stays empty from here until this attempt succeeds, so a failed connect leaves
    // no printer connected.
    co_await closeConnection();

    const QString label = bluetooth->name && !bluetooth->name->isEmpty()
                              ? QStringLiteral("%1 (%2)").arg(*bluetooth->name, bluetooth->address)
                              : bluetooth->address;
    if (!hasAdapter())
        throw ZorviError(QStringLiteral("Cannot connect to the Bluetooth printer %1: this computer has no Bluetooth adapter").arg(label));
    const QBluetoothAddress address(bluetooth->address);
    if (address.isNull())
        throw ZorviError(QStringLiteral("\"%1\" is not a Bluetooth device address").arg(bluetooth->address));

    auto connection = std::make_shared<Connection>();
    connection->label = label;
    // Stores the address as QBluetoothAddress writes it rather than as given, and status keys the
    // silence bookkeeping on that text.
    connection->address = address.toString();
    connection->socket = std::make_unique<QBluetoothSocket>(QBluetoothServiceInfo::RfcommProtocol);
    QBluetoothSocket *socket = connection->socket.get();
    connection->answers = std::make_shared<PrinterAnswers>(*socket);

    // Empty text: connected.
    FirstSignal<QString> outcome(m_options.connectLimit,
                                 QStringLiteral("no answer within %1").arg(secondsText(m_options.connectLimit)));
    outcome.on(socket, &QBluetoothSocket::connected, [] { return QString(); })
        .on(socket, &QBluetoothSocket::errorOccurred, [socket] {
            return socket->errorString().isEmpty() ? QStringLiteral("connection failed") : socket->errorString();
        });
    socket->connectToService(address, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
    const QString problem = co_await outcome.wait();
    if (!problem.isEmpty()) {
        socket->abort();
        throw ZorviError(QStringLiteral("Cannot connect to the Bluetooth printer %1: %2").arg(label, problem));
    }
    m_connection = std::move(connection);
    co_return true;
}

Task<bool> BluetoothPrinterTransport::send(ByteList bytes, PrinterTransportType type)
{
    requireBluetooth(type);
    // This copy keeps the connection alive across the waits below, even if connect or disconnect
    // replaces m_connection in the meantime.
    const std::shared_ptr<Connection> connection = m_connection;
    if (!connection || connection->socket->state() != QBluetoothSocket::SocketState::ConnectedState)
        throw ZorviError(QStringLiteral("No Bluetooth printer is connected"));
    QBluetoothSocket *socket = connection->socket.get();

    const QByteArray data = toRawBytes(bytes);
    // The flag is set before writing, so even a failed write counts as a job sent, and the next
    // silent status answer is not held against the printer.
    connection->jobSent = true;
    if (socket->write(data) != data.size())
        throw ZorviError(QStringLiteral("Sending to the Bluetooth printer %1 failed: %2").arg(connection->label, socket->errorString()));

    // One deadline covers all steps: with a 5-second limit and a first step of 3 seconds, the rest
    // get 2 seconds.
    const QDeadlineTimer deadline(m_options.sendLimit.count());
    const QString tooSlow = QStringLiteral("the printer did not take the data within %1").arg(secondsText(m_options.sendLimit));
    // bytesToWrite counts what the socket still buffers; each bytesWritten signal wakes the loop
    // to check again.
    while (socket->bytesToWrite() > 0) {
        // Empty text: some bytes went out. Past the deadline the step fails at once.
        FirstSignal<QString> step(Milliseconds(deadline.remainingTime()), tooSlow);
        step.on(socket, &QBluetoothSocket::bytesWritten, [] { return QString(); })
            .on(socket, &QBluetoothSocket::errorOccurred, [socket] { return socket->errorString(); })
            .on(socket, &QBluetoothSocket::disconnected, [] { return QStringLiteral("the printer closed the connection"); });
        const QString problem = co_await step.wait();
        if (!problem.isEmpty()) {
            // Only the connection this send used is torn down; one that a later connect put in its
            // place is left alone.
            if (m_connection == connection) {
                socket->abort();
                m_connection.reset();
            }
            throw ZorviError(QStringLiteral("Sending to the Bluetooth printer %1 failed: %2").arg(connection->label, problem));
        }
    }
    co_return true;
}

Task<bool> BluetoothPrinterTransport::disconnect(PrinterTransportType type)
{
    requireBluetooth(type);
    co_await closeConnection();
    co_return true;
}

Task<PrinterCondition> BluetoothPrinterTransport::status(PrinterTransportType type)
{
    requireBluetooth(type);
    const std::shared_ptr<Connection> connection = m_connection;
    if (!connection || connection->socket->state() != QBluetoothSocket::SocketState::ConnectedState
        || !m_silent.worthAsking(connection->address))
        co_return PrinterCondition{};
    const std::shared_ptr<PrinterAnswers> answers = connection->answers;
    const escpos::PrinterStatus status = co_await answers->ask(m_options.statusAnswer);
    // An answer is always noted. Silence is noted only when no job went out since the last
    // question, and exchange clears the flag. So after a send, the first silent status leaves
    // m_silent untouched and a second silent one counts.
    if (status.answered() || !std::exchange(connection->jobSent, false))
        m_silent.note(connection->address, status.answered());
    co_return PrinterCondition{status, {}};
}

Task<> BluetoothPrinterTransport::closeConnection()
{
    // The pointer is taken out first, so no other call sees this connection while the close below
    // waits.
    const std::shared_ptr<Connection> connection = std::move(m_connection);
    m_connection.reset();
    if (!connection)
        co_return;
    QBluetoothSocket *socket = connection->socket.get();
    if (socket->state() == QBluetoothSocket::SocketState::UnconnectedState)
        co_return;
    FirstSignal<bool> closed(m_options.disconnectLimit, false);
    closed.on(socket, &QBluetoothSocket::disconnected, [] { return true; });
    socket->disconnectFromService();
    // disconnectFromService may leave the socket unconnected at once, and then there is nothing to
    // wait for. Otherwise the wait ends with the disconnected signal, or gives false after
    // disconnectLimit.
    if (socket->state() != QBluetoothSocket::SocketState::UnconnectedState && !co_await closed.wait())
        socket->abort(); // a printer that does not answer the close must not hold us
}

} // namespace zorvi
