#include "platform/process_transport.h"

#include "platform/bluetooth_transport.h"
#include "platform/composite_transport.h"
#include "platform/network_discovery.h"
#include "platform/network_transport.h"
#include "platform/split_transport.h"
#include "platform/usb_transport.h"

namespace zorvi {

PrinterTransport &processPrinterTransport()
{
    // USB: print-server queues and usblp devices. Network: found through DNS-SD and socket queues,
    // printed to over raw TCP. Bluetooth: serial-port devices over RFCOMM.
    static UsbPrinterTransport usb;
    static NetworkDiscovery networkDiscovery;
    static NetworkPrinterTransport networkPrinting;
    static SplitPrinterTransport network(networkDiscovery, networkPrinting);
    static BluetoothPrinterTransport bluetooth;
    static CompositePrinterTransport transport(&usb, &network, &bluetooth);
    return transport;
}

} // namespace zorvi
