// zorvi-printer-probe discover                 lists printers as the page would get them
// zorvi-printer-probe print usb NAME           prints a short line on a USB printer (queue or device)
// zorvi-printer-probe print bluetooth ADDRESS  the same on a Bluetooth printer
// zorvi-printer-probe status usb NAME|bluetooth ADDRESS  what the printer says of itself (paper,
//                                              cover, online), as a ticket would ask before printing
#include "core/async/clock.h"
#include "core/async/future.h"
#include "core/log/log_sink.h"
#include "core/printer/printer_error.h"
#include "core/printer/printer_service.h"
#include "platform/bluetooth_transport.h"
#include "platform/composite_transport.h"
#include "platform/network_discovery.h"
#include "platform/usb_transport.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace zorvi;

namespace {

// Preferences store that holds nothing: every read finds no value and every write reports success.
class NoStore final : public PreferencesStore
{
public:
    Task<std::optional<QString>> getString(QString) override { co_return std::nullopt; }
    Task<bool> setString(QString, QString) override { co_return true; }
};

// Prints the discovered printers as an indented JSON array on standard output and exits with 0.
Task<int> discover(PrinterService &service)
{
    const std::vector<PrinterData> printers = co_await service.discoverPrinters();
    Json list = Json::array();
    for (const PrinterData &printer : printers)
        list.push_back(printer.toJson());
    std::printf("%s\n", list.dump(2).c_str());
    co_return 0;
}

// The USB model takes the target as its first field and the Bluetooth model takes it as its
// second; the other fields stay empty.
PrinterModel modelOf(PrinterTransportType type, const QString &target)
{
    return type == PrinterTransportType::usb ? PrinterModel(UsbPrinterModel{target, {}, {}})
                                             : PrinterModel(BluetoothPrinterModel{{}, target});
}

// Connects, asks for the condition and disconnects. An exception from any of the three steps is
// printed and gives exit code 1, so the JSON is printed only after a clean disconnect.
Task<int> status(PrinterTransport &transport, PrinterTransportType type, QString target)
{
    PrinterCondition condition;
    try {
        co_await transport.connect(modelOf(type, target), type);
        condition = co_await transport.status(type);
        co_await transport.disconnect(type);
    } catch (...) {
        std::fprintf(stderr, "failed: %s\n", errorText(std::current_exception()).toUtf8().constData());
        co_return 1;
    }
    std::printf("%s\n", PrinterConditionReport{std::nullopt, target, condition}.toJson().dump(2).c_str());
    co_return 0;
}

Task<int> print(PrinterTransport &transport, PrinterTransportType type, QString target)
{
    PrinterModel model = modelOf(type, target);
    const QByteArray text = "\x1b@Zorvi POS printer probe\n\n\n\n\x1dV\x42";
    ByteList bytes(text.begin(), text.end());
    try {
        co_await transport.connect(model, type);
        co_await transport.send(bytes, type);
        co_await transport.disconnect(type);
    } catch (...) {
        std::fprintf(stderr, "failed: %s\n", errorText(std::current_exception()).toUtf8().constData());
        co_return 1;
    }
    // The report goes to standard error, so a print run writes nothing to standard output.
    std::fprintf(stderr, "sent %zu bytes\n", bytes.size());
    co_return 0;
}

// Ends the event loop with the work's exit code once the work has finished.
Task<> runAndQuit(Task<int> work)
{
    const int code = co_await std::move(work);
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Network printers are only listed here: their discovery stands for the whole network part.
    UsbPrinterTransport usb;
    NetworkDiscovery network;
    BluetoothPrinterTransport bluetooth;
    // One transport over the three kinds. The service uses it, and print and status call it
    // directly.
    CompositePrinterTransport transport(&usb, &network, &bluetooth);
    QtClock clock;
    ConsoleLogSink log;
    NoStore store;
    // The provider hands out the same NoStore every time.
    PrinterService service(transport, [&store]() -> Task<PreferencesStore *> { co_return &store; }, clock, log);

    if (args.value(0) == u"discover") {
        // Deferred with a zero timer so that the coroutine starts once app.exec is running the
        // event loop.
        QTimer::singleShot(0, [&] { runAndQuit(discover(service)); });
    } else if ((args.value(0) == u"print" || args.value(0) == u"status") && args.size() == 3
               && (args[1] == u"usb" || args[1] == u"bluetooth")) {
        const PrinterTransportType type = args[1] == u"usb" ? PrinterTransportType::usb : PrinterTransportType::bluetooth;
        const bool printing = args[0] == u"print";
        // args and transport are captured by reference, which holds because main stays inside
        // app.exec while the work runs. type and printing are copied.
        QTimer::singleShot(0, [&, type, printing] {
            runAndQuit(printing ? print(transport, type, args[2]) : status(transport, type, args[2]));
        });
    } else {
        std::fprintf(stderr, "usage: zorvi-printer-probe discover | print usb NAME | print bluetooth ADDRESS\n"
                             "                           | status usb NAME | status bluetooth ADDRESS\n");
        // Bad usage returns 2 before the event loop ever starts.
        return 2;
    }
    return app.exec();
}
