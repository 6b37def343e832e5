/*
 * Drives the service's printer discovery against scripted scans in virtual time and checks which
 * records it collects, what it logs and how long it waits. The fixture installs a discover handler
 * on the fake transport. The handler records a start event and throws for types listed in
 * `unsupported`. Otherwise it creates a ScriptedScan and calls its play coroutine, which feeds
 * that type's steps in `scripts` to the service's handlers. A scan and its play coroutine share
 * one State, so play stops reporting once a cancel has completed. Tests fill `scripts`,
 * `unsupported` and `cancelTime` before calling discover().
 */
#include "support/event_loop.h"
#include "support/fake_transport.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

// One thing a scripted scan does at a point of virtual time after it was started.
struct Step {
    // Offset from the start of the scan, not from the previous step; play waits only for the
    // difference to the last offset it reached.
    Milliseconds at;
    // found() fills only the device and failure() only the error. If a step carried both, play
    // would report the device first.
    std::optional<FoundPrinter> device;
    std::optional<QString> error;
};

// The report's fields go in the order name, address, vendor id, product id; omitted ones stay
// empty strings.
Step found(Milliseconds at, QString name, QString address = {}, QString vendorId = {}, QString productId = {})
{
    return Step{at, FoundPrinter{std::move(name), std::move(address), std::move(vendorId), std::move(productId)}, {}};
}
// Builds a step that reports only an error message, which the service is expected to log under the
// scan's type name.
Step failure(Milliseconds at, QString error)
{
    return Step{at, std::nullopt, std::move(error)};
}

// A scan that plays its steps in virtual time and keeps reporting until its cancel has completed,
// as a real radio or daemon may do; cancelling takes `cancelTime`.
class ScriptedScan final : public DiscoveryScan
{
public:
    // Shared between a scan object and its play coroutine, so the coroutine sees a completed
    // cancel without holding a reference to the scan.
    struct State {
        bool stopped = false;
    };

    ScriptedScan(VirtualClock &clock, QString type, QStringList &events, Milliseconds cancelTime)
        : m_clock(clock), m_type(std::move(type)), m_events(events), m_cancelTime(cancelTime)
    {
    }

    // Steps are expected in ascending order; a step whose offset is not later than `now` fires
    // without waiting. The stopped flag is checked after each wait, so reports due while a cancel
    // is still in progress still reach the handlers. The fixture calls this without keeping the
    // returned task.
    static Task<> play(VirtualClock &clock, std::shared_ptr<State> state, DiscoveryHandlers handlers, std::vector<Step> steps)
    {
        Milliseconds now{0};
        for (const Step &step : steps) {
            if (step.at > now)
                co_await clock.delay(step.at - now);
            now = step.at;
            if (state->stopped)
                co_return;
            if (step.device)
                handlers.onDevice(*step.device);
            if (step.error)
                handlers.onError(*step.error);
        }
    }

    // Logs the cancel request, waits `cancelTime` when it is positive, and only then sets stopped.
    // Tests read the cancel/stopped pairs in `events` to see the order of cancels and whether each
    // one was awaited.
    Task<> cancel() override
    {
        m_events << QStringLiteral("cancel ") + m_type;
        if (m_cancelTime.count() > 0)
            co_await m_clock.delay(m_cancelTime);
        state->stopped = true;
        m_events << QStringLiteral("stopped ") + m_type;
    }

    // Public so the fixture can pass it to play before returning the scan.
    std::shared_ptr<State> state = std::make_shared<State>();

private:
    VirtualClock &m_clock;
    QString m_type;
    // Refers to the fixture's event list, so a scan must not outlive the fixture.
    QStringList &m_events;
    Milliseconds m_cancelTime;
};

struct DiscoveryFixture : ::testing::Test {
    VirtualClock clock;
    FakeTransport transport{&clock};
    MemoryStore store;
    MemoryLogSink log;
    PrinterServiceProbe service{transport, store.provider(), clock, log};

    // Steps per transport type. A type with no entry gets an empty script, because the handler's
    // operator[] inserts one.
    std::map<PrinterTransportType, std::vector<Step>> scripts;
    // Types whose scan start throws ZorviError with the mapped text instead of returning a scan.
    std::map<PrinterTransportType, QString> unsupported;
    // How long each ScriptedScan's cancel takes before it stops; zero means it stops at once.
    Milliseconds cancelTime{0};
    // One trace of start, cancel and stopped events across all scans, in the order they happened.
    QStringList events;

    void SetUp() override
    {
        // The start event is recorded before the unsupported check, so a refused type still shows
        // as started.
        transport.discoverHandler = [this](PrinterTransportType type, DiscoveryHandlers handlers) -> std::unique_ptr<DiscoveryScan> {
            const QString name = transportTypeName(type);
            events << QStringLiteral("start ") + name;
            if (const auto it = unsupported.find(type); it != unsupported.end())
                throw ZorviError(it->second);
            auto scan = std::make_unique<ScriptedScan>(clock, name, events, cancelTime);
            // play takes the script by value, so a later change to `scripts` affects only scans
            // started afterwards; CallsDuringAScanShareIt relies on this.
            ScriptedScan::play(clock, scan->state, std::move(handlers), scripts[type]);
            return scan;
        };
    }

    // Runs one discovery to completion on the virtual clock and returns its records.
    std::vector<PrinterData> discover() { return runVirtual(clock, service.discoverPrinters()); }
};

PrinterData record(QString name, QString address, QString type, QString vendorId = {}, QString productId = {})
{
    return PrinterData{std::move(name), std::move(address), std::move(type), std::move(vendorId), std::move(productId)};
}

} // namespace

// Even with no reports at all, discovery waits out its whole window: exactly one 5000 ms wait, and
// nothing logged.
TEST_F(DiscoveryFixture, NothingAnywhereGivesAnEmptyListAfterTheWholeWindow)
{
    EXPECT_TRUE(discover().empty());
    EXPECT_EQ(clock.elapsed(), 5000ms);
    EXPECT_EQ(clock.waits(), std::vector<Milliseconds>{5000ms});
    EXPECT_TRUE(log.lines().isEmpty());
}

// Each cancel is awaited before the next one starts: the 5000 ms window plus three 300 ms cancels
// gives 5900 ms.
TEST_F(DiscoveryFixture, StartsBluetoothNetworkUsbAndCancelsInThatOrderWaitingForEach)
{
    cancelTime = 300ms;
    discover();
    EXPECT_EQ(events, QStringList({"start bluetooth", "start network", "start usb", "cancel bluetooth", "stopped bluetooth",
                                   "cancel network", "stopped network", "cancel usb", "stopped usb"}));
    EXPECT_EQ(clock.elapsed(), 5900ms);
}

// The expected records show USB duplicates judged by exact, case-sensitive name: the second "A"
// and the "B" with ids are dropped, while "a" is kept. With no ids the address becomes "::" plus
// the name; with ids it becomes vendor:product:name, and the reported path is not used.
TEST_F(DiscoveryFixture, UsbPrintersAreKeptOnceByExactNameWithTheirIdentity)
{
    scripts[PrinterTransportType::usb] = {
        found(0ms, "A"), found(100ms, "A"), found(200ms, "B"), found(300ms, "a"),
        // The same name with ids is still the same printer; ids of a first report enter the record.
        found(400ms, "B", {}, "1208", "3605"), found(500ms, "C", "/dev/usb/lp0", "1208", "3605"),
    };
    EXPECT_EQ(discover(), (std::vector<PrinterData>{
                              record("A", "::A", "usb"),
                              record("B", "::B", "usb"),
                              record("a", "::a", "usb"),
                              record("C", "1208:3605:C", "usb", "1208", "3605"),
                          }));
}

// Network reports are deduplicated on address alone, so a second name at a known address is
// dropped. Bluetooth uses address plus name, so a renamed device at a known address becomes a new
// record. Records follow report time across types, which interleaves the two scripts.
TEST_F(DiscoveryFixture, NetworkIsKeptOncePerAddressAndBluetoothOncePerAddressAndName)
{
    scripts[PrinterTransportType::network] = {
        found(10ms, "Kitchen", "192.168.1.20"), found(20ms, "Kitchen again", "192.168.1.20"),
        found(30ms, "Bar", "192.168.1.21"),
        // A transport that reports names only: the name stands for the address.
        found(40ms, "Named"), found(50ms, "Named"),
    };
    scripts[PrinterTransportType::bluetooth] = {
        found(15ms, "BT-58", "00:11:22:33:44:55"), found(25ms, "BT-58", "00:11:22:33:44:55"),
        found(35ms, "Renamed", "00:11:22:33:44:55"), found(45ms, "BT-58", "66:77:88:99:AA:BB"),
    };
    EXPECT_EQ(discover(), (std::vector<PrinterData>{
                              record("Kitchen", "192.168.1.20", "network"),
                              record("BT-58", "00:11:22:33:44:55", "bluetooth"),
                              record("Bar", "192.168.1.21", "network"),
                              record("Renamed", "00:11:22:33:44:55", "bluetooth"),
                              record("Named", "Named", "network"),
                              record("BT-58", "66:77:88:99:AA:BB", "bluetooth"),
                          }));
}

// Deduplication is per transport type: the same name and address reported by three types yields
// three records.
TEST_F(DiscoveryFixture, ATypeIsNotADuplicateOfAnotherType)
{
    scripts[PrinterTransportType::usb] = {found(0ms, "P")};
    scripts[PrinterTransportType::network] = {found(0ms, "P", "P")};
    scripts[PrinterTransportType::bluetooth] = {found(0ms, "P", "P")};
    const auto records = discover();
    ASSERT_EQ(records.size(), 3u);
    // Scans were started Bluetooth first; reports at the same moment keep that order.
    EXPECT_EQ(records[0].type, "bluetooth");
    EXPECT_EQ(records[1].type, "network");
    EXPECT_EQ(records[2].type, "usb");
}

// Each error line is prefixed with the scan's display name. USB reports after an error still
// count, and errors do not shorten the 5000 ms window. Log lines follow report time: 10, 50, then
// 200 ms.
TEST_F(DiscoveryFixture, ErrorsAreLoggedPerScanWithoutPrefixAndScanningGoesOn)
{
    scripts[PrinterTransportType::usb] = {found(100ms, "A"), failure(200ms, "device went away"), found(300ms, "B")};
    scripts[PrinterTransportType::network] = {failure(50ms, "no DNS-SD daemon")};
    scripts[PrinterTransportType::bluetooth] = {failure(10ms, "Cannot find valid Bluetooth adapter.")};
    EXPECT_EQ(discover(), (std::vector<PrinterData>{record("A", "::A", "usb"), record("B", "::B", "usb")}));
    EXPECT_EQ(log.lines(), QStringList({"Bluetooth discovery error: Cannot find valid Bluetooth adapter.",
                                        "Network discovery error: no DNS-SD daemon",
                                        "USB discovery error: device went away"}));
    EXPECT_EQ(clock.elapsed(), 5000ms);
}

// With 100 ms cancels, Bluetooth stops at 5100 ms and network at 5200 ms, and USB stops at 5300
// ms. Its reports at 5050 and 5150 ms therefore reach the handlers, yet only the one at 4999 ms is
// collected.
TEST_F(DiscoveryFixture, DevicesAfterTheWindowAreNotCollectedEvenBeforeTheirScanStopped)
{
    cancelTime = 100ms; // the USB scan is still running while Bluetooth and network stop
    scripts[PrinterTransportType::usb] = {found(4999ms, "Early"), found(5050ms, "Late"), found(5150ms, "Later")};
    const auto records = discover();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Early");
}

// A scan start that throws is logged like a scan error. No scan object exists for that type, so
// the events hold no cancel/stopped pair for network.
TEST_F(DiscoveryFixture, ATransportWithoutAScanOfATypeStillScansTheOthers)
{
    unsupported[PrinterTransportType::network] = "network scan not supported";
    scripts[PrinterTransportType::usb] = {found(0ms, "A")};
    EXPECT_EQ(discover(), (std::vector<PrinterData>{record("A", "::A", "usb")}));
    EXPECT_EQ(log.lines(), QStringList({"Network discovery error: network scan not supported"}));
    EXPECT_EQ(events, QStringList({"start bluetooth", "start network", "start usb", "cancel bluetooth", "stopped bluetooth",
                                   "cancel usb", "stopped usb"}));
}

// The first call is left running for 2000 ms of virtual time before a second call joins it. Both
// get the same records, the clock ends at the first call's 5000 ms, and USB starts only once. The
// changed script does not reach the running scan.
TEST_F(DiscoveryFixture, CallsDuringAScanShareItAndALaterCallScansAnew)
{
    scripts[PrinterTransportType::usb] = {found(1000ms, "A")};
    auto first = toFuture(service.discoverPrinters());
    clock.advance(2000ms);
    scripts[PrinterTransportType::usb] = {found(1000ms, "B")};
    const auto second = runVirtual(clock, service.discoverPrinters());
    ASSERT_TRUE(first.isDone());
    EXPECT_EQ(first.result(), (std::vector<PrinterData>{record("A", "::A", "usb")}));
    EXPECT_EQ(second, first.result()) << "the second call joined the running scan";
    EXPECT_EQ(clock.elapsed(), 5000ms);
    EXPECT_EQ(events.count("start usb"), 1);

    // Once the shared scan has finished, a new call starts fresh scans, sees the new script and
    // takes another full window, ending at 10000 ms.
    EXPECT_EQ(discover(), (std::vector<PrinterData>{record("B", "::B", "usb")}));
    EXPECT_EQ(events.count("start usb"), 2);
    EXPECT_EQ(clock.elapsed(), 10000ms);
}
