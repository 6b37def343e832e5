#pragma once

#include "support/event_loop.h"
#include "support/fake_transport.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"

namespace zorvi::testing {

// One printer service with its fakes, in virtual time. `Service` may be a probe that
// overrides a step of the service.
template<typename Service = PrinterServiceProbe>
struct ServiceHarnessT {
    VirtualClock clock;
    FakeTransport transport{&clock};
    MemoryStore store;
    MemoryLogSink log;
    Service service{transport, store.provider(), clock, log};

    template<typename T>
    T run(Task<T> &&task) { return runVirtual(clock, std::move(task)); }
};
using ServiceHarness = ServiceHarnessT<>;

} // namespace zorvi::testing
