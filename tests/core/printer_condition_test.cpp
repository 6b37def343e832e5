/*
 * Runs the printer service's kitchen-ticket path against a fake transport whose status answers are
 * scripted. It checks what each answer does to the ticket's result, to whether bytes are sent, to
 * the log lines and to the condition reports passed to listeners. The Bench harness assigns one
 * kitchen printer and records every report, and each status question takes the next scripted
 * answer in order. Further tests cover a close that fails with UntakenBytesError, and the timing
 * of the question after the job on network and Bluetooth printers, measured on the harness's
 * virtual clock.
 */
#include "support/fake_transport.h"
#include "support/sample_printers.h"
#include "support/service_harness.h"

#include "core/printer/untaken_bytes_error.h"
#include "core/tickets/kitchen_ticket.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

using escpos::PaperLevel;
using escpos::PrinterFault;

// Builds a condition from the printer's own status fields with no extra message; the last status
// field is false in every condition built here.
PrinterCondition said(std::optional<bool> online, std::optional<bool> coverOpen, PaperLevel paper, PrinterFault fault)
{
    return PrinterCondition{escpos::PrinterStatus{online, coverOpen, paper, fault, false}, {}};
}

// kSilent is a default condition for a printer that answers nothing, and the rows expect it to
// print as if healthy. kOffline differs from kHealthy only in online being false.
const PrinterCondition kSilent{};
const PrinterCondition kHealthy = said(true, false, PaperLevel::Ok, PrinterFault::None);
const PrinterCondition kPaperOut = said(false, false, PaperLevel::Out, PrinterFault::None);
const PrinterCondition kCoverOpen = said(false, true, PaperLevel::Ok, PrinterFault::None);
const PrinterCondition kOffline = said(false, false, PaperLevel::Ok, PrinterFault::None);
const PrinterCondition kBroken = said(true, false, PaperLevel::Ok, PrinterFault::Unrecoverable);
const PrinterCondition kNearEnd = said(true, false, PaperLevel::NearEnd, PrinterFault::None);
// Has an empty status and only a message, which the report then shows as its problem text.
const PrinterCondition kQueuePaused{{}, QStringLiteral("the print queue is paused")};

const Json kMessage = Json{{"action", "printKdsTicket"}, {"order", {{"unique", "7"}}}};

// Every Bench starts with networkPrinter() assigned to the kitchen role in the store, and appends
// each condition report the service emits to reports, in the order they are emitted.
struct Bench : ServiceHarness {
    std::vector<PrinterConditionReport> reports;

    Bench()
    {
        store.values[kConfiguredPrintersKey] = QString::fromStdString(Json{{"kitchen", networkPrinter()}}.dump());
        service.addConditionListener([this](const PrinterConditionReport &report) { reports.push_back(report); });
    }
    QStringList problems() const
    {
        QStringList texts;
        for (const PrinterConditionReport &report : reports)
            texts << QStringLiteral("%1: %2: %3").arg(report.subject(), report.printerName, report.condition.problem());
        return texts;
    }
    // The lines of a healthy kitchen print, exactly as without status: the flow and the transport's.
    QStringList printedLines(std::size_t size) const
    {
        return {u"[PrinterService] connectPrinter: connecting to Cocina (127.0.0.1)"_qs,
                u"[PrinterService] connectPrinter: ready. connected=true"_qs,
                QStringLiteral("[PrinterService] _sendBytes: start. type=PrinterTransportType.network totalBytes=%1").arg(size),
                u"[PrinterService] _sendBytes: already connected, skipping connect() call."_qs,
                QStringLiteral("[PrinterService] _sendBytes: USB/Network — sending %1 bytes at once.").arg(size),
                u"[PrinterService] _sendBytes: done."_qs,
                u"[PrinterService] _sendBytes: Auto-disconnecting network printer to free POS socket."_qs};
    }
};

} // namespace

// What the kitchen printer says before and after the ticket decides the answer, the lines and the
// reports; the assignment is kept in every case.
TEST(PrinterCondition, KitchenTicketAnswersWhatThePrinterSays)
{
    // The ticket's byte count, which the expected log lines must state for the send.
    const std::size_t size = tickets::buildKitchenTicket(kMessage, VirtualClock().now()).size();
    const QString notSent = QStringLiteral("[PrinterService] Kitchen printer 'Cocina': %1; ticket not sent.");
    struct Row {
        const char *name;
        PrinterCondition before;
        PrinterCondition after;
        bool result;
        bool sent;
        QStringList extraLines; // after the connect lines when not sent, after the healthy lines when sent
        QStringList problems;
    };
    const Row rows[] = {
        {"says nothing", kSilent, kSilent, true, true, {}, {}},
        {"healthy", kHealthy, kHealthy, true, true, {}, {}},
        {"out of paper", kPaperOut, kSilent, false, false, {notSent.arg("out of paper")},
         {"Kitchen printer: Cocina: out of paper"}},
        {"cover open", kCoverOpen, kSilent, false, false, {notSent.arg("cover open")}, {"Kitchen printer: Cocina: cover open"}},
        {"offline", kOffline, kSilent, false, false, {notSent.arg("offline")}, {"Kitchen printer: Cocina: offline"}},
        {"unrecoverable error", kBroken, kSilent, false, false, {notSent.arg("unrecoverable error")},
         {"Kitchen printer: Cocina: unrecoverable error"}},
        {"print queue paused", kQueuePaused, kSilent, false, false, {notSent.arg("the print queue is paused")},
         {"Kitchen printer: Cocina: the print queue is paused"}},
        {"paper near end", kNearEnd, kNearEnd, true, true,
         {u"[PrinterService] Kitchen printer 'Cocina': paper near end."_qs,
          u"[PrinterService] Kitchen printer 'Cocina': paper near end while printing."_qs},
         {"Kitchen printer: Cocina: paper near end", "Kitchen printer: Cocina: paper near end"}},
        {"paper runs out while printing", kHealthy, kPaperOut, true, true,
         {u"[PrinterService] Kitchen printer 'Cocina': out of paper while printing."_qs},
         {"Kitchen printer: Cocina: out of paper"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Bench f;
        // The first answer is read before the bytes and the second after them. A refused ticket
        // asks only once, so its second answer goes unused.
        f.transport.scriptedStatus = {row.before, row.after};

        EXPECT_EQ(f.run(f.service.printKitchenTicket(kMessage)), row.result);
        EXPECT_EQ(!f.transport.sendSizes().empty(), row.sent);
        QStringList lines = f.printedLines(size);
        if (row.sent) {
            // A warning before the bytes comes right after the start lines.
            if (row.before.paperNearEnd())
                lines.insert(4, row.extraLines.front());
            lines += row.before.paperNearEnd() ? row.extraLines.mid(1) : row.extraLines;
        } else {
            // A refused ticket stops after the first four lines, because the question that finds
            // the problem comes after the already-connected line and before any bytes.
            lines = lines.mid(0, 4) + row.extraLines;
            EXPECT_EQ(f.transport.callNames().last(), u"disconnect:network"_qs) << "the printer's socket is freed at once";
        }
        EXPECT_EQ(f.log.lines().join(u'\n').toStdString(), lines.join(u'\n').toStdString());
        EXPECT_EQ(f.problems(), row.problems);
        EXPECT_TRUE(f.run(f.service.getConfiguredPrinters()).kitchen) << "the assignment is kept";
    }
}

TEST(PrinterCondition, AProblemIsReportedAgainUntilThePrinterIsSeenHealthyOnce)
{
    Bench f;
    // A refused ticket asks only once. The two paper-out answers therefore go to the first two
    // tickets, and the four healthy answers go to the two tickets that print, one before and one
    // after each.
    f.transport.scriptedStatus = {kPaperOut, kPaperOut, kHealthy, kHealthy, kHealthy, kHealthy};
    EXPECT_FALSE(f.run(f.service.printKitchenTicket(kMessage)));
    EXPECT_FALSE(f.run(f.service.printKitchenTicket(kMessage)));
    EXPECT_TRUE(f.run(f.service.printKitchenTicket(kMessage)));
    EXPECT_TRUE(f.run(f.service.printKitchenTicket(kMessage)));

    // The second paper-out is reported again, the first healthy answer reports the recovery, and
    // the three healthy answers after it report nothing.
    ASSERT_EQ(f.reports.size(), 3u) << "two problems, one recovery, then nothing";
    EXPECT_TRUE(f.reports.back().condition.healthy());
    EXPECT_EQ(f.reports.back().role, PrinterRole::kitchen);
    EXPECT_EQ(f.transport.sendSizes().size(), 2u);
}

TEST(PrinterCondition, APrinterThatStopsTakingTheTicketFailsItWithHowMuchItTook)
{
    Bench f;
    // The close says only 100 of the 219 bytes were taken. This turns the ticket into a failure
    // that _sendBytes and printKitchenTicket both log with the error's message.
    f.transport.failNextWith(u"disconnect"_qs, std::make_exception_ptr(UntakenBytesError(
                                                   u"the printer took 100 of 219 bytes"_qs, 100, 219)));
    // Any other failure of the close is no failure of the ticket.
    EXPECT_FALSE(f.run(f.service.printKitchenTicket(kMessage)));
    EXPECT_EQ(f.log.lines().mid(f.log.lines().size() - 2),
              (QStringList{u"[PrinterService] _sendBytes ERROR: the printer took 100 of 219 bytes"_qs,
                           u"[PrinterService] printKitchenTicket ERROR: the printer took 100 of 219 bytes"_qs}));
    // After this failure the service reports no open connection.
    EXPECT_FALSE(f.service.isConnected());

    // A plain failure of the close, with no byte counts, leaves the ticket printed.
    f.transport.failNext(u"disconnect"_qs, u"reset by peer"_qs);
    EXPECT_TRUE(f.run(f.service.printKitchenTicket(kMessage)));
}

TEST(PrinterCondition, TheQuestionAfterANetworkJobRidesInThePauseBeforeTheClose)
{
    Bench f;
    f.transport.callDuration[u"status"_qs] = 100ms;
    const Milliseconds started = f.clock.elapsed();
    EXPECT_TRUE(f.run(f.service.printKitchenTicket(kMessage)));
    // One question before the bytes and one after them, even though the second adds no time.
    EXPECT_EQ(f.transport.statusQuestions, 2);
    // The settle, the question before the bytes and the pause: the second question takes none of its own.
    EXPECT_EQ(f.clock.elapsed() - started, 500ms + 100ms + 250ms);
}

// Bluetooth keeps its connection and has no pause before a close: the question after the job waits
// on the queue until the job is answered, so the ticket takes no longer for it.
TEST(PrinterCondition, TheQuestionAfterABluetoothJobComesOnceTheJobIsAnswered)
{
    Bench f;
    f.store.values[kConfiguredPrintersKey] = QString::fromStdString(Json{{"kitchen", bluetoothPrinter("Barra")}}.dump());
    // The answer after the job is out of paper, and it is still reported even though the ticket
    // has already returned true.
    f.transport.scriptedStatus = {kHealthy, kPaperOut};
    f.transport.callDuration[u"status"_qs] = 100ms;
    const std::size_t size = tickets::buildKitchenTicket(kMessage, VirtualClock().now()).size();
    // The ticket goes out in 512-byte segments with a pause between each pair. A ticket of 1100
    // bytes, for example, gives (1100 + 511) / 512 = 3 segments and so two pauses of 20ms.
    const int pauses = int((size + 511) / 512) - 1;

    const Milliseconds started = f.clock.elapsed();
    EXPECT_TRUE(f.run(f.service.printKitchenTicket(kMessage)));
    // The settle, the question before the bytes and the pauses between segments: nothing after them.
    EXPECT_EQ(f.clock.elapsed() - started, 500ms + 100ms + 20ms * pauses);

    // Waiting for the queue to drain lets the second question be answered. After that there are
    // two questions, a single out-of-paper report with its log line last, and the kitchen
    // assignment still in place.
    EXPECT_TRUE(f.run(f.service.queueDrained()));
    EXPECT_EQ(f.transport.statusQuestions, 2);
    EXPECT_EQ(f.problems(), QStringList{u"Kitchen printer: Barra: out of paper"_qs});
    EXPECT_EQ(f.log.lines().last(), u"[PrinterService] Kitchen printer 'Barra': out of paper while printing."_qs);
    EXPECT_TRUE(f.run(f.service.getConfiguredPrinters()).kitchen);
}
