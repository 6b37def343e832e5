#pragma once

#include "core/printer/printer_transport.h"

namespace zorvi {

// The one receipt-printer transport of the process: every printer type behind one object.
// Created on first use and kept until the process ends.
PrinterTransport &processPrinterTransport();

} // namespace zorvi
