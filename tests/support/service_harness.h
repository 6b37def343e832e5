#pragma once

#include "fake_transport.h"
#include "memory_store.h"
#include "printer_service_probe.h"
#include "run_virtual.h"

namespace zorvi::testing {

// One printer service with its fakes, in virtual time.
struct ServiceHarness {
    VirtualClock clock;
    FakeTransport transport{&clock};
    MemoryStore store;
    MemoryLogSink log;
    PrinterServiceProbe service{transport, store.provider(), clock, log};

    template<typename T>
    T run(Task<T> &&task) { return runVirtual(clock, std::move(task)); }
};

} // namespace zorvi::testing
