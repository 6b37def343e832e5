#pragma once

#include "core/async/clock.h"
#include "core/printer/printer_transport.h"
#include "platform/silent_printers.h"

#include <memory>
#include <optional>

class QBluetoothDeviceInfo;

namespace zorvi {

// Classic Bluetooth receipt printers that offer the serial port profile: found by an inquiry,
// reached over RFCOMM at their device address. Handles the bluetooth type only; every step has
// a time limit of its own, and without an adapter every step fails at once.
class BluetoothPrinterTransport final : public PrinterTransport
{
public:
    struct Options {
        Milliseconds connectLimit{15000};
        // Per send: the printer must have taken every byte by then.
        Milliseconds sendLimit{20000};
        Milliseconds disconnectLimit{3000};
        // A status question is answered within this or counts as unanswered: an RFCOMM round
        // trip takes tens of milliseconds, more while the radio is busy.
        Milliseconds statusAnswer{250};
        Milliseconds silentRecheck{10 * 60 * 1000};
    };

    BluetoothPrinterTransport();
    explicit BluetoothPrinterTransport(Options options);
    ~BluetoothPrinterTransport() override;

    // Whether this computer has a Bluetooth adapter at all.
    static bool hasAdapter();
    // What discovery reports of a device: classic devices that offer the serial port profile or
    // call themselves printers; none for everything else.
    static std::optional<FoundPrinter> foundPrinter(const QBluetoothDeviceInfo &info);

    std::unique_ptr<DiscoveryScan> discover(PrinterTransportType type, DiscoveryHandlers handlers) override;
    Task<bool> connect(PrinterModel model, PrinterTransportType type) override;
    Task<bool> send(ByteList bytes, PrinterTransportType type) override;
    Task<bool> disconnect(PrinterTransportType type) override;
    // DLE EOT on the open connection; unknown for a printer that did not answer before (see SilentPrinters).
    Task<PrinterCondition> status(PrinterTransportType type) override;

private:
    struct Connection;
    Task<> closeConnection();

    Options m_options;
    std::shared_ptr<Connection> m_connection;
    SilentPrinters m_silent;
};

} // namespace zorvi
