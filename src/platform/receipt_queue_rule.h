#pragma once

#include "platform/cups_printers.h"

namespace zorvi {

// Whether a print-server queue takes the shell's raw ESC/POS jobs as they are, so that it may be
// listed as a receipt printer; a queue with a driver for an office printer would print them as
// pages of garbage. In order, the first rule that applies decides:
// 1. the administrator's `zorvi-receipt-default` option on the queue, true or false;
// 2. a raw queue: no driver (its make and model empty, "Local Raw Printer" or "raw");
// 3. the printer's IEEE 1284 device id lists an ESC/POS command set (CMD or COMMAND SET holding
//    "ESC/POS", "ESCPOS" or the like);
// 4. its make and model or its description (printer-info) names a receipt printer: the word
//    "receipt" or "POS" (ESC/POS included), or "thermal" without "label" (thermal label printers
//    speak another language).
bool takesReceiptJobs(const CupsPrinters::Queue &queue);

} // namespace zorvi
