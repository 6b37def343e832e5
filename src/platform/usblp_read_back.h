#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/escpos/printer_status.h"

namespace zorvi {

// The usblp driver's own question (LPIOC_GET_PROTOCOLS): true when the device's current protocol
// is the bidirectional one, so it can answer DLE EOT. False for one-way devices and for anything
// that is not a usblp node.
bool usblpIsTwoWay(int fd);

// Writes the real-time status requests to a two-way device open for reading and writing without
// blocking, and reads the answers for at most `bound`: the status as far as it was answered.
Task<escpos::PrinterStatus> askUsblpDevice(int fd, Milliseconds bound);

} // namespace zorvi
