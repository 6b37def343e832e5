#include "process_transport.h"

#include "composite_transport.h"
#include "network_transport.h"

namespace zorvi {

PrinterTransport &processPrinterTransport()
{
    static NetworkPrinterTransport network;
    static CompositePrinterTransport transport(nullptr, &network, nullptr);
    return transport;
}

} // namespace zorvi
