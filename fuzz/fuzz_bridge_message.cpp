// A message as the page posts it on the PrintBridge channel, served by the dispatcher with the real
// printer service over a recording transport and an in-memory store, in virtual time.
//
// The first byte picks which parts misbehave for this message (bit 0: connect fails, bit 1: send
// fails, bit 2: store writes fail, bit 3: sending takes longer than any time limit, bit 4: the page
// refuses the first script, bit 5: a ticket role is already stored); the rest is the message text.
#include "fuzz_support.h"
#include "support/event_loop.h"
#include "support/fake_transport.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"
#include "support/recording_page.h"

#include "core/log/log_sink.h"
#include "core/printer/printer_error.h"
#include "core/printer/printer_service.h"
#include "core/shell/print_bridge_dispatcher.h"

#include <cstddef>
#include <cstdint>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

// Every answer is one call of a page function with arguments that read back as JSON, and holds
// nothing that could end a script element or a line in the page's script engine.
void checkScript(const QString &script)
{
    static const QString head = QStringLiteral("if (typeof window.");
    ZORVI_FUZZ_CHECK(script.startsWith(head));
    ZORVI_FUZZ_CHECK(!script.contains(u'<') && !script.contains(QChar(0x2028)) && !script.contains(QChar(0x2029)));
    const qsizetype open = script.indexOf(u'(', head.size());
    const qsizetype close = script.lastIndexOf(QStringLiteral(");\n}\n"));
    ZORVI_FUZZ_CHECK(open > 0 && close > open);
    const std::string arguments = '[' + script.mid(open + 1, close - open - 1).toStdString() + ']';
    ZORVI_FUZZ_CHECK(!Json::parse(arguments, nullptr, false).is_discarded());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t faults = data[0];
    const QString message = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    VirtualClock clock;
    FakeTransport transport(&clock);
    MemoryStore store;
    MemoryLogSink log;
    RecordingPage page;
    if (faults & 0x01)
        transport.failNext(QStringLiteral("connect"), QStringLiteral("connect refused"));
    if (faults & 0x02)
        transport.failNext(QStringLiteral("send"), QStringLiteral("send failed"));
    if (faults & 0x04)
        store.failWrite = QStringLiteral("disk full");
    if (faults & 0x08)
        transport.callDuration[QStringLiteral("send")] = Milliseconds(60'000);
    if (faults & 0x10)
        page.refuseScripts = 1;
    if (faults & 0x20)
        store.values[PrinterService::kConfigKey] =
            QStringLiteral(R"({"ticket":{"name":"Caja","address":"usb-1","type":"usb","vendorId":"","productId":""}})");
    {
        PrinterServiceProbe service(transport, store.provider(), clock, log);
        PrintBridgeDispatcher dispatcher(page, service, clock, log, ZorviDomainPolicy(QStringLiteral("zorvi.mx"), {}, {}));
        dispatcher.setLastAllowedUri(Uri::tryParse(u"https://app.zorvi.mx/pos"));
        try {
            runVirtual(clock, dispatcher._handleBridgeMessage(message));
        } catch (const ZorviError &) {
            // Only the refused answer may fail the handler.
            ZORVI_FUZZ_CHECK(faults & 0x10);
        }
        // Operations that outlive their answer run to their ends; no timer outlives its work.
        runVirtual(clock, service.queueDrained());
        ZORVI_FUZZ_CHECK(!clock.hasPendingTimers());
    }
    for (const QString &script : page.scripts)
        checkScript(script);
    return 0;
}
