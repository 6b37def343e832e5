/*
 * Runs the printer service against a separate zorvi-virtual-printer process on port 9100, each
 * test on its own loopback address. It checks how the service acts on the printer's state:
 * refusing tickets when the printer cannot print, printing with warnings when it can, retrying a
 * printer that refuses connections, and finishing a ticket after the paper runs out and is
 * reloaded. StatusPath builds the chain and stores the kitchen role pointing at the virtual
 * printer. The tests then inspect the condition reports, the log lines and the printer's saved job
 * files. The printer's control channel changes its state while a test runs.
 */
#include "platform/composite_transport.h"
#include "platform/network_transport.h"
#include "support/event_loop.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"
#include "support/sample_printers.h"
#include "support/virtual_printer_process.h"

#include "core/tickets/kitchen_ticket.h"

#include <QtCore/qtestsupport_core.h>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

const Json kMessage = Json{{"action", "printKdsTicket"}, {"order", {{"unique", "7"}, {"table", {{"name", "Mesa 4"}}}}}};

// The service on its real clock and the real network transport, with the kitchen role on a
// zorvi-virtual-printer started in a given state on `address`, port 9100 as the service uses.
struct StatusPath {
    // Members are built in declaration order, and this order is needed. out must exist before
    // printer uses its path, network before transport takes its address, and store, clock and log
    // before service.
    QTemporaryDir out;
    VirtualPrinterProcess printer;
    NetworkPrinterTransport network;
    CompositePrinterTransport transport{nullptr, &network, nullptr};
    MemoryStore store;
    QtClock clock;
    MemoryLogSink log;
    PrinterServiceProbe service{transport, store.provider(), clock, log};
    std::vector<PrinterConditionReport> reports;

    StatusPath(const char *address, const QStringList &state)
        : printer(QStringLiteral(ZORVI_VIRTUAL_PRINTER_PATH), QHostAddress(QString::fromLatin1(address)), 9100, out.path(),
                  state + QStringList{QStringLiteral("--control"), QString::fromLatin1(address) + QStringLiteral(":0")})
    {
        // Seeding the stored assignment gives the service a kitchen printer from the start, so no
        // test has to call connectPrinter.
        store.values[kConfiguredPrintersKey] =
            QString::fromStdString(Json{{"kitchen", networkPrinter(address, "Cocina")}}.dump());
        // The listener is registered before any print, so the first condition report is never
        // missed.
        service.addConditionListener([this](const PrinterConditionReport &report) { reports.push_back(report); });
    }

    // This rebuilds the ticket from the same message and clock, to compare with what the printer
    // saved.
    QByteArray ticket() const { return toRawBytes(tickets::buildKitchenTicket(kMessage, clock.now())); }
    // The last saved job: what the paper shows.
    QByteArray printed() { return VirtualPrinterProcess::savedBytes(VirtualPrinterProcess::binPath(printer.nextJobLine())); }
    // With no log lines this returns an empty string instead of reading past the end.
    QString lastLine() const { return log.lines().isEmpty() ? QString() : log.lines().last(); }
};

// The lines of a kitchen ticket to a printer that can print it: the flow's and the transport's.
QStringList printedLines(const char *address, qsizetype size)
{
    // These are the seven log lines of a healthy print, in order. The ticket size is filled into
    // the start and sending lines.
    return {QStringLiteral("[PrinterService] connectPrinter: connecting to Cocina (%1)").arg(QLatin1String(address)),
            u"[PrinterService] connectPrinter: ready. connected=true"_qs,
            QStringLiteral("[PrinterService] _sendBytes: start. type=PrinterTransportType.network totalBytes=%1").arg(size),
            u"[PrinterService] _sendBytes: already connected, skipping connect() call."_qs,
            QStringLiteral("[PrinterService] _sendBytes: USB/Network — sending %1 bytes at once.").arg(size),
            u"[PrinterService] _sendBytes: done."_qs,
            u"[PrinterService] _sendBytes: Auto-disconnecting network printer to free POS socket."_qs};
}

} // namespace

TEST(PrinterStatusPath, APrinterThatCannotPrintGetsNoTicketAndNamesItsProblem)
{
    struct Row {
        const char *address;
        QStringList state;
        const char *problem;
    };
    // Each state that blocks printing gets its own address, because every row starts a new virtual
    // printer.
    const Row rows[] = {
        {"127.0.0.81", {"--paper", "out"}, "out of paper"},
        {"127.0.0.82", {"--cover", "open"}, "cover open"},
        {"127.0.0.83", {"--offline"}, "offline"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.problem);
        StatusPath path(row.address, row.state);
        // A port of 0 means the virtual printer did not come up. Stopping here avoids a cascade of
        // unrelated failures.
        ASSERT_NE(path.printer.port(), 0);

        EXPECT_FALSE(runReal(path.service.printKitchenTicket(kMessage)));
        EXPECT_EQ(path.lastLine(), QStringLiteral("[PrinterService] Kitchen printer 'Cocina': %1; ticket not sent.").arg(row.problem));
        // A refused print produces exactly one condition report, naming the problem.
        ASSERT_EQ(path.reports.size(), 1u);
        EXPECT_EQ(path.reports.front().condition.problem(), QLatin1String(row.problem));
        EXPECT_TRUE(runReal(path.service.getConfiguredPrinters()).kitchen) << "the assignment is kept";
        // The printer saw questions and no ticket: nothing comes out when the problem is fixed.
        EXPECT_TRUE(path.printer.jobFiles().isEmpty());
    }
}

TEST(PrinterStatusPath, OutOfPaperRefusedThenLoadedPrintsTheSameTicketByteExact)
{
    StatusPath path("127.0.0.84", {"--paper", "out"});
    EXPECT_FALSE(runReal(path.service.printKitchenTicket(kMessage)));
    // The control channel answers "ok" once the printer's paper state has changed.
    EXPECT_EQ(path.printer.control(u"paper ok"_qs), u"ok"_qs);

    EXPECT_TRUE(runReal(path.service.printKitchenTicket(kMessage)));
    // The printed bytes must equal a freshly built ticket exactly, so the refused attempt left
    // nothing behind.
    EXPECT_EQ(path.printed(), path.ticket());
    // Two reports: the out-of-paper problem, then the recovery when the second print succeeds.
    ASSERT_EQ(path.reports.size(), 2u);
    EXPECT_TRUE(path.reports.back().condition.healthy()) << "the recovery is reported once";
    EXPECT_EQ(path.printer.jobFiles().size(), 1);
}

TEST(PrinterStatusPath, HealthyNearEndAndSilentPrintersPrint)
{
    struct Row {
        const char *address;
        QStringList state;
        QStringList warnings; // lines besides those of a healthy print
    };
    const Row rows[] = {
        {"127.0.0.85", {}, {}},
        {"127.0.0.86", {"--no-status"}, {}},
        {"127.0.0.87", {"--paper", "near-end"},
         {u"[PrinterService] Kitchen printer 'Cocina': paper near end."_qs,
          u"[PrinterService] Kitchen printer 'Cocina': paper near end while printing."_qs}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.address);
        StatusPath path(row.address, row.state);
        // Twice: a printer that said nothing the first time is not asked again.
        for (int job = 0; job < 2; ++job) {
            // The log is cleared before each job, so the comparison covers only that job's lines.
            path.log.clear();
            EXPECT_TRUE(runReal(path.service.printKitchenTicket(kMessage)));
            QStringList expected = printedLines(row.address, path.ticket().size());
            if (!row.warnings.isEmpty()) {
                // The first warning goes before the sending line, at index 4, and any later
                // warning goes after the auto-disconnect line. For the near-end row, the seven
                // healthy lines become nine.
                expected.insert(4, row.warnings.front());
                expected += row.warnings.mid(1);
            }
            EXPECT_EQ(path.log.lines().join(u'\n').toStdString(), expected.join(u'\n').toStdString());
            const QByteArray printed = path.printed();
            // The check is endsWith rather than equality, which allows the saved job to hold bytes
            // ahead of the ticket.
            EXPECT_TRUE(printed.endsWith(path.ticket())) << "the ticket reaches the paper whole";
        }
        // The near-end row yields four condition reports over its two jobs. The healthy and silent
        // printers yield none.
        EXPECT_EQ(path.reports.size(), row.warnings.isEmpty() ? 0u : 4u);
    }
}

TEST(PrinterStatusPath, ABusyPrinterIsTriedAgainUntilItTakesTheTicketOnce)
{
    StatusPath path("127.0.0.88", {"--refuse-connections"});
    // The task is only created here. It makes progress while qWaitFor spins the event loop below.
    Task<bool> printing = path.service.printKitchenTicket(kMessage);
    // The print runs on while the printer reports its first refusal.
    QString seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The printer process's output is read line by line until it reports a refusal.
            // Refusals are switched off only after that, so the service's retry path really runs.
            while (path.printer.process.canReadLine())
                seen += QString::fromUtf8(path.printer.process.readLine());
            return seen.contains(u"refused"_qs);
        },
        10000))
        << seen.toStdString();
    EXPECT_EQ(path.printer.control(u"refuse off"_qs), u"ok"_qs);

    // The 20 s bound covers the retries made before the printer accepts.
    EXPECT_TRUE(runReal(std::move(printing), 20s)) << path.log.lines().join(u'\n').toStdString();
    EXPECT_EQ(path.printed(), path.ticket());
    // A single job file shows the retries did not deliver the ticket twice.
    EXPECT_EQ(path.printer.jobFiles().size(), 1);
}

TEST(PrinterStatusPath, APrinterThatKeepsRefusingIsNamedBusy)
{
    StatusPath path("127.0.0.89", {"--refuse-connections"});
    // The printer never stops refusing, so the print fails within the 20 s bound.
    EXPECT_FALSE(runReal(path.service.printKitchenTicket(kMessage), 20s));
    EXPECT_TRUE(path.log.lines().join(u'\n').contains(u"the printer is busy or refuses connections"_qs))
        << path.log.lines().join(u'\n').toStdString();
    // The busy failure keeps the kitchen assignment.
    EXPECT_TRUE(runReal(path.service.getConfiguredPrinters()).kitchen);
}

TEST(PrinterStatusPath, PaperRunningOutDuringALongTicketIsReportedAndTheTicketFinishesOnceLoaded)
{
    // A few hundred KB: far more than the printer takes into its buffer once the paper is out.
    Json items = Json::array();
    // 2000 items with 120-character observations push the ticket past the 300 KiB asserted below.
    for (int item = 0; item < 2000; ++item)
        items.push_back({{"quantity", 1},
                         {"name", "Plato " + std::to_string(item)},
                         {"observations", std::string(120, 'x')}});
    Json message = kMessage;
    message["items"] = items;
    message["order"]["createdAt"] = "2026-03-14T18:05:00"; // the same ticket whenever it is built

    StatusPath path("127.0.0.90", {});
    const QByteArray ticket = toRawBytes(tickets::buildKitchenTicket(message, path.clock.now()));
    ASSERT_GT(ticket.size(), 300 * 1024);
    // The remaining paper is set so that it runs out inside the ticket. The state-change line
    // waited for below comes from this.
    EXPECT_EQ(path.printer.control(u"paper left 65536"_qs), u"ok"_qs);

    Task<bool> printing = path.service.printKitchenTicket(message);
    // The roll ends inside the ticket: the printer says so itself.
    QString seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            while (path.printer.process.canReadLine())
                seen += QString::fromUtf8(path.printer.process.readLine());
            return seen.contains(u"state: paper out"_qs);
        },
        10000))
        << seen.toStdString();
    // Reported while the ticket waits: the question behind the ticket cannot reach the printer, so
    // the printer is named for what the wire shows, a stop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !path.reports.empty(); }, 10000))
        << path.log.lines().join(u'\n').toStdString();
    // A wire stop is reported as "stopped taking the ticket" rather than as a paper problem.
    EXPECT_EQ(path.reports.front().condition.problem(), u"stopped taking the ticket"_qs);
    EXPECT_EQ(path.lastLine(), u"[PrinterService] Kitchen printer 'Cocina': stopped taking the ticket while printing."_qs);
    // While the paper is out, no job file is saved.
    EXPECT_TRUE(path.printer.jobFiles().isEmpty()) << "nothing is printed while the paper is out";

    EXPECT_EQ(path.printer.control(u"paper ok"_qs), u"ok"_qs);
    // 40 s covers the wait for reload and the rest of a ticket of several hundred KB.
    EXPECT_TRUE(runReal(std::move(printing), 40s)) << path.log.lines().join(u'\n').toStdString();
    EXPECT_EQ(path.printed(), ticket);
    EXPECT_EQ(path.printer.jobFiles().size(), 1);
    ASSERT_EQ(path.reports.size(), 2u) << "the stop, then the recovery once every byte was taken";
    EXPECT_TRUE(path.reports.back().condition.healthy());
    // A healthy condition carries an empty problem text.
    EXPECT_EQ(path.reports.back().condition.problem(), QString());
}
