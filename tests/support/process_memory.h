#pragma once

#include <QtGlobal>

namespace zorvi::testing {

// This process's peak resident memory so far (VmHWM), in KiB; -1 where the kernel does not say.
qint64 peakResidentKiB();

} // namespace zorvi::testing
