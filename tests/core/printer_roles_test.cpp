/*
 * Checks how the printer service maps role names, restores stored role assignments, writes them
 * back, and changes them when connecting with a role. RolesFixture takes the store, transport,
 * clock, log and service from ServiceHarness. It adds storedText to read the stored configuration.
 * Tests drive the service's coroutines with run, then compare the stored text, the store's write
 * count and the log lines against exact expected strings.
 */
#include "support/event_loop.h"
#include "support/fake_transport.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"
#include "support/sample_printers.h"
#include "support/service_harness.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

struct RolesFixture : ::testing::Test, ServiceHarness {
    // Returns the stored text for the configured-printers key, or "<absent>" when nothing is
    // stored, so a missing entry never equals a JSON text.
    QString storedText() const { return store.stored(kConfiguredPrintersKey).value_or("<absent>"); }
};

} // namespace

// Role names match a fixed set of aliases in any letter case. Surrounding spaces make a name
// unknown, and both empty text and no text give no role. roleName gives back the lowercase
// canonical name.
TEST(PrinterRoleText, FromNameAcceptsAliasesInAnyCaseButNoSpaces)
{
    const std::pair<std::optional<QString>, std::optional<PrinterRole>> rows[] = {
        {"ticket", PrinterRole::ticket},   {"TICKET", PrinterRole::ticket},  {"Receipt", PrinterRole::ticket},
        {"CUSTOMER", PrinterRole::ticket}, {"kitchen", PrinterRole::kitchen}, {"KDS", PrinterRole::kitchen},
        {"Cocina", PrinterRole::kitchen},  {"KiTcHeN", PrinterRole::kitchen}, {" ticket", std::nullopt},
        {"ticket ", std::nullopt},         {"bar", std::nullopt},            {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &[text, role] : rows)
        EXPECT_EQ(roleFromName(text), role) << text.value_or("<none>").toStdString();
    EXPECT_EQ(roleName(PrinterRole::ticket), "ticket");
    EXPECT_EQ(roleName(PrinterRole::kitchen), "kitchen");
}

// Each row builds a service on its own store and log, so nothing restored or logged by one row
// leaks into the next. The expectations show restore falling back quietly on valid JSON it cannot
// use. Empty text and arrays give two null roles, unknown keys and non-object members are skipped,
// and missing fields take the record defaults.
TEST_F(RolesFixture, RestoreTableNeverWritesAndLogsOnlyUndecodableText)
{
    struct Row {
        const char *what;
        std::optional<QString> stored;
        QString expectedRoles;
        QStringList expectedLog;
    };
    const QString restoreError = "[PrinterService] Failed to restore printer configuration: ";
    const Row rows[] = {
        {"nothing stored", std::nullopt, R"({"ticket":null,"kitchen":null})", {}},
        {"empty text", QString(""), R"({"ticket":null,"kitchen":null})", {}},
        {"not an object", QString("[1,2]"), R"({"ticket":null,"kitchen":null})", {}},
        {"aliases, case and non-object members",
         QString(R"({"receipt":{"name":"A"},"cocina":7,"bar":{"name":"B"}})"),
         R"({"ticket":{"name":"A","address":"","type":"bluetooth","vendorId":"","productId":""},"kitchen":null})",
         {}},
        {"a later member replaces the earlier one of the same role",
         QString(R"({"KDS":{"name":"K1","type":"usb"},"ticket":{"name":"T"},"kitchen":{"name":"K2","type":"usb"}})"),
         R"({"ticket":{"name":"T","address":"","type":"bluetooth","vendorId":"","productId":""},)"
         R"("kitchen":{"name":"K2","address":"","type":"usb","vendorId":"","productId":""}})",
         {}},
    };
    for (const Row &row : rows) {
        MemoryStore rowStore;
        MemoryLogSink rowLog;
        if (row.stored)
            rowStore.values[kConfiguredPrintersKey] = *row.stored;
        // Only the store and the log are per row; the transport and the clock are the fixture's
        // own.
        PrinterServiceProbe fresh{transport, rowStore.provider(), clock, rowLog};
        const ConfiguredPrinters roles = run(fresh.getConfiguredPrinters());
        EXPECT_EQ(QString::fromStdString(roles.toJson().dump()), row.expectedRoles) << row.what;
        EXPECT_EQ(rowLog.lines(), row.expectedLog) << row.what;
        // Restore only reads: the row's store must see zero writes, even when the text was
        // unusable.
        EXPECT_EQ(rowStore.writes, 0) << row.what;
    }
}

// A parse failure is logged once and still marks the service initialized, so the second read
// neither parses again nor logs. The bad text is left in the store.
TEST_F(RolesFixture, UndecodableStoredTextIsLoggedOnceAndNotRetried)
{
    store.values[kConfiguredPrintersKey] = "{not json";
    run(service.getConfiguredPrinters());
    run(service.getConfiguredPrinters());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith("[PrinterService] Failed to restore printer configuration: ")) << log.lines().first().toStdString();
    EXPECT_TRUE(service.initialized());
    EXPECT_EQ(storedText(), "{not json") << "the bad text stays until the next write";
}

// Roles are written in the order they were first assigned, kitchen before ticket, while
// getConfiguredPrinters always renders ticket first. A ticket record given without a type takes
// bluetooth as its default.
TEST_F(RolesFixture, AssignAndClearWriteThroughInInsertionOrder)
{
    EXPECT_TRUE(run(service.assignPrinterRole(PrinterRole::kitchen, usbPrinter("TM-T20"))));
    EXPECT_TRUE(run(service.assignPrinterRole(PrinterRole::ticket, Json{{"name", "Caja"}, {"address", "192.0.2.5"}})));
    EXPECT_EQ(storedText(),
              R"({"kitchen":{"name":"TM-T20","address":"::TM-T20","type":"usb","vendorId":"","productId":""},)"
              R"("ticket":{"name":"Caja","address":"192.0.2.5","type":"bluetooth","vendorId":"","productId":""}})");
    const ConfiguredPrinters roles = run(service.getConfiguredPrinters());
    EXPECT_EQ(QString::fromStdString(roles.toJson().dump()).left(10), R"({"ticket":)") << "the page always gets ticket first";

    // Reassigning kitchen replaces its record in place, so kitchen remains the first member of the
    // stored object.
    EXPECT_TRUE(run(service.assignPrinterRole(PrinterRole::kitchen, networkPrinter("192.0.2.10"))));
    EXPECT_TRUE(storedText().startsWith(R"({"kitchen":{"name":"Cocina")")) << "a reassigned role keeps its place";

    // Clearing both roles leaves an empty object stored rather than removing the key.
    EXPECT_TRUE(run(service.clearPrinterRole(PrinterRole::kitchen)));
    EXPECT_TRUE(run(service.clearPrinterRole(PrinterRole::ticket)));
    EXPECT_EQ(storedText(), "{}");
    const int writes = store.writes;
    EXPECT_TRUE(run(service.clearPrinterRole(PrinterRole::ticket)));
    EXPECT_EQ(store.writes, writes + 1) << "clearing an unassigned role still rewrites the store";
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(transport.calls.empty()) << "role changes never contact a printer";
}

// Clearing a role changes only the stored assignments; the connection made through that role stays
// as it was.
TEST_F(RolesFixture, ClearingTheActivePrintersRoleKeepsItConnected)
{
    EXPECT_TRUE(run(service.connectPrinter(usbPrinter("TM-T20"), PrinterRole::ticket)));
    EXPECT_TRUE(run(service.clearPrinterRole(PrinterRole::ticket)));
    EXPECT_TRUE(service.isConnected());
    EXPECT_EQ(service.activePrinterName(), "TM-T20");
}

// The first connect with a role costs one transport connect and one 500 ms wait. Repeating it
// without a role makes no transport call and no wait, yet it still logs its two lines and leaves
// the kitchen assignment in place.
TEST_F(RolesFixture, ConnectWithRoleStoresItAndReusesAnActiveUsbPrinter)
{
    EXPECT_TRUE(run(service.connectPrinter(usbPrinter("TM-T20"), PrinterRole::kitchen)));
    EXPECT_EQ(transport.callNames(), QStringList({"connect:usb"}));
    EXPECT_EQ(clock.waits(), std::vector<Milliseconds>({500ms}));

    transport.calls.clear();
    clock.clearWaits();
    log.clear();
    EXPECT_TRUE(run(service.connectPrinter(usbPrinter("TM-T20"), std::nullopt)));
    EXPECT_TRUE(transport.calls.empty());
    EXPECT_TRUE(clock.waits().empty());
    EXPECT_EQ(log.lines(), QStringList({"[PrinterService] connectPrinter: connecting to TM-T20 (::TM-T20)",
                                        "[PrinterService] connectPrinter: ready. connected=true"}));
    EXPECT_TRUE(storedText().startsWith(R"({"kitchen":{"name":"TM-T20")"));
}

// An empty map normalises to "Unknown Printer" with an empty address, which shows as the empty
// parentheses in the connect line.
TEST_F(RolesFixture, ConnectLineOfAnEmptyPrinterMap)
{
    run(service.connectPrinter(Json::object(), std::nullopt));
    EXPECT_EQ(log.lines().first(), "[PrinterService] connectPrinter: connecting to Unknown Printer ()");
}

// Setup leaves Caja active with both roles assigned. A failing connect with the kitchen role logs
// the error and drops only the kitchen assignment. It also clears the active printer, even though
// Caja was the one active.
TEST_F(RolesFixture, FailedConnectWithRoleUnassignsItAndClearsTheActivePrinter)
{
    run(service.assignPrinterRole(PrinterRole::ticket, usbPrinter("Caja")));
    run(service.assignPrinterRole(PrinterRole::kitchen, usbPrinter("Cocina")));
    run(service.connectPrinter(usbPrinter("Caja"), std::nullopt));
    log.clear();

    transport.failNext("connect", "no route to host");
    EXPECT_FALSE(run(service.connectPrinter(networkPrinter("192.0.2.10"), PrinterRole::kitchen)));
    EXPECT_EQ(log.lines(), QStringList({"[PrinterService] connectPrinter: connecting to Cocina (192.0.2.10)",
                                        "[PrinterService] connectPrinter ERROR: no route to host"}));
    EXPECT_EQ(service.activePrinterName(), "Unknown Printer");
    EXPECT_EQ(storedText(), R"({"ticket":{"name":"Caja","address":"::Caja","type":"usb","vendorId":"","productId":""}})");

    transport.failNext("connect", "no route to host");
    EXPECT_FALSE(run(service.connectPrinter(networkPrinter("192.0.2.10"), std::nullopt)));
    EXPECT_TRUE(storedText().startsWith(R"({"ticket":)")) << "without a role no assignment changes";
}

// With every store write failing, assign and clear throw ZorviError directly. A connect with a
// role throws too. Its ERROR line shows the guard caught the first write failure, and the
// recovery's own failed write reaches the caller with the same message.
TEST_F(RolesFixture, StoreFailuresReachTheCallerOfRoleOperations)
{
    store.failWrite = "disk full";
    EXPECT_THROW(run(service.assignPrinterRole(PrinterRole::ticket, usbPrinter("TM-T20"))), ZorviError);
    EXPECT_THROW(run(service.clearPrinterRole(PrinterRole::ticket)), ZorviError);

    // A connect whose store write fails is caught by the connect guard; its recovery writes again and fails too.
    try {
        run(service.connectPrinter(usbPrinter("TM-T20"), PrinterRole::ticket));
        ADD_FAILURE() << "an error inside recovery must reach the caller";
    } catch (const ZorviError &e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_EQ(log.lines().last(), "[PrinterService] connectPrinter ERROR: disk full");
}

// When obtaining the store throws, restore is not marked done, so the next call restores the
// stored ticket once the store can be obtained.
TEST_F(RolesFixture, FailureToObtainTheStoreDuringRestoreIsRetriedNextTime)
{
    store.values[kConfiguredPrintersKey] = R"({"ticket":{"name":"A"}})";
    store.failObtain = "store unavailable";
    EXPECT_THROW(run(service.getConfiguredPrinters()), ZorviError);
    EXPECT_FALSE(service.initialized());
    store.failObtain.reset();
    EXPECT_EQ(run(service.getConfiguredPrinters()).ticket->name, "A");
}

// The queued assignment must be applied after the shared restore and not be overwritten by it. The
// new ticket must therefore win over the stored one, while the stored kitchen survives.
TEST_F(RolesFixture, OverlappingFirstCallsShareOneRestoreAndKeepLaterAssignments)
{
    store.values[kConfiguredPrintersKey] = R"({"ticket":{"name":"Stored"},"kitchen":{"name":"StoredK"}})";
    // The queued assignment and the unqueued read both start the first restore at once.
    auto assign = service.assignPrinterRole(PrinterRole::ticket, usbPrinter("New"));
    auto read = service.getConfiguredPrinters();
    EXPECT_TRUE(run(std::move(assign)));
    run(std::move(read));
    const ConfiguredPrinters roles = run(service.getConfiguredPrinters());
    EXPECT_EQ(roles.ticket->name, "New");
    EXPECT_EQ(roles.kitchen->name, "StoredK");
    EXPECT_TRUE(storedText().contains(R"("name":"New")"));
}
