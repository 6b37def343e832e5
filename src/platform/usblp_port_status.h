#pragma once

#include "core/escpos/printer_status.h"

#include <QString>

#include <optional>

namespace zorvi {

// What a printer held by the usblp driver says through its port status byte (LPGETSTATUS, the
// IEEE 1284 lines): paper empty, selected (online) and not-error. Every such printer answers it,
// one-way ones too; the finer causes need a DLE EOT read-back, which only two-way devices give.
escpos::PrinterStatus usblpPortStatus(int portStatus);

// Asks the device node; none when it cannot be opened or does not answer the request.
std::optional<int> readUsblpPortStatus(const QString &nodePath);

} // namespace zorvi
