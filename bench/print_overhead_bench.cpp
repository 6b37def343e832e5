// What a customer ticket costs on its way from the bridge to a network printer, with the
// mandated settle and pause times taken out: a printTicket message enters the dispatcher, the
// service connects the ticket printer over loopback TCP, asks its status, renders and sends the
// ticket, and the capture server sees its last byte. Against a printer that never answers status
// (the first job pays the bound, later ones do not ask) and against one that answers at once.
#include "bench_orders.h"
#include "bench_support.h"
#include "core/escpos/printer_status.h"
#include "core/escpos/status_request_filter.h"
#include "core/log/log_sink.h"
#include "core/printer/printer_service.h"
#include "core/shell/print_bridge_dispatcher.h"
#include "core/tickets/customer_ticket.h"
#include "platform/composite_transport.h"
#include "platform/json_file_store.h"
#include "platform/network_transport.h"
#include "support/capture_server.h"
#include "support/recording_page.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

using namespace zorvi;
using namespace std::chrono_literals;

namespace {

constexpr int kItems = 50;
const char *const kSilentPrinterAddress = "127.0.0.93";
const char *const kAnsweringPrinterAddress = "127.0.0.94";
const char *const kFreshSilentPrinterAddress = "127.0.0.95";

escpos::PrinterStatus healthyPrinter()
{
    escpos::PrinterStatus status;
    status.online = true;
    status.coverOpen = false;
    status.paper = escpos::PaperLevel::Ok;
    status.fault = escpos::PrinterFault::None;
    status.drawerPinHigh = false;
    return status;
}

struct PrintPath {
    QTemporaryDir storeDir;
    testing::CaptureServer printer;
    NetworkPrinterTransport network;
    CompositePrinterTransport transport{nullptr, &network, nullptr};
    testing::ImmediateClock clock;
    NullLogSink log;
    PrinterService service{transport, preferencesStoreProvider(std::make_shared<JsonFilePreferencesStore>(storeDir.path(), log)),
                           clock, log};
    testing::RecordingPage page;
    PrintBridgeDispatcher dispatcher{page, service, clock, log};
    QString message;
    qsizetype ticketSize = 0;
    double answeredSeconds = 0; // the last job's time from the message to the page's answer

    PrintPath(const char *address, bool answersStatus)
    {
        page.yieldBeforeTaking = false;
        if (!storeDir.isValid())
            throw std::runtime_error("no temporary folder for the store");
        if (answersStatus)
            printer.answerStatusAs(healthyPrinter());
        if (!printer.start(QString::fromLatin1(address), 9100))
            throw std::runtime_error("capture server: " + printer.errorString().toStdString());
        dispatcher.setLastAllowedUri(Uri::tryParse(u"http://127.0.0.1/"));
        const Json order = testing::sampleOrder(kItems);
        ticketSize = static_cast<qsizetype>(tickets::buildCustomerTicket(order, clock.now()).size());
        message = QString::fromStdString(Json{{"action", "printTicket"}, {"order", order}}.dump());

        const Json printerData{{"name", "Caja"}, {"address", address}, {"type", "network"}};
        const QString assign = QString::fromStdString(
            Json{{"action", "setPrinterRole"}, {"role", "ticket"}, {"printer", printerData}}.dump());
        const qsizetype before = page.scripts.size();
        testing::runUntilDone(dispatcher._handleBridgeMessage(assign), 20s, "setPrinterRole did not finish");
        if (page.scripts.size() != before + 1 || page.scripts.last().contains(u"false"))
            throw std::runtime_error("setPrinterRole failed: " + page.scripts.value(before).toStdString());
        waitForClosedJobs();
    }

    // Every connection the printer has seen so far has been closed by the shell.
    void waitForClosedJobs()
    {
        testing::spinUntil([&] {
            for (int i = 0; i < printer.connectionCount(); ++i)
                if (!printer.job(i).closedByPeer && !printer.job(i).reset)
                    return false;
            return true;
        }, 10s, "the shell left a printer connection open");
    }

    // What job `index` has received of the ticket: a silent printer records the status requests too.
    qsizetype ticketBytesAt(int index) const
    {
        const QByteArray &received = printer.job(index).bytes;
        if (received.size() < ticketSize)
            return received.size();
        escpos::StatusRequestFilter requests;
        QByteArray ticket;
        requests.feed(received, ticket, [](int) {});
        return ticket.size() + requests.pending().size();
    }

    // One job; the time from the message to its last byte at the printer.
    double printOne()
    {
        const int job = printer.connectionCount();
        const qsizetype answered = page.scripts.size();
        const auto start = std::chrono::steady_clock::now();
        const Future<> handled = toFuture(dispatcher._handleBridgeMessage(message));
        testing::spinUntil([&] { return printer.connectionCount() > job && ticketBytesAt(job) >= ticketSize; }, 10s,
                         "the ticket did not reach the printer");
        const auto lastByte = std::chrono::steady_clock::now();
        testing::spinUntil([&] { return handled.isDone() && page.scripts.size() > answered; }, 10s, "printTicket was not answered");
        answeredSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ticketBytesAt(job) != ticketSize)
            throw std::runtime_error("the printer received a ticket of the wrong size");
        if (!page.scripts.last().contains(u"onPrinterStatusUpdated(true)"))
            throw std::runtime_error("printTicket was answered with: " + page.scripts.last().toStdString());
        waitForClosedJobs();
        return std::chrono::duration<double>(lastByte - start).count();
    }
};

// One path per printer for the whole run, its first job done before the measured ones: what a
// counter PC pays per ticket once the shell knows its printer.
std::map<std::string, std::unique_ptr<PrintPath>> warmPaths;

PrintPath &warmPath(const char *address, bool answersStatus)
{
    std::unique_ptr<PrintPath> &path = warmPaths[address];
    if (!path) {
        path = std::make_unique<PrintPath>(address, answersStatus);
        path->printOne();
    }
    return *path;
}

void measureJobs(benchmark::State &state, PrintPath &path)
{
    for (auto _ : state)
        state.SetIterationTime(path.printOne());
    state.counters["ticket_bytes"] = static_cast<double>(path.ticketSize);
    state.counters["answered_ms"] = path.answeredSeconds * 1e3;
}

void BM_PrintTicketOverhead(benchmark::State &state)
{
    measureJobs(state, warmPath(kSilentPrinterAddress, false));
}

void BM_PrintTicketOverheadStatusAnswered(benchmark::State &state)
{
    measureJobs(state, warmPath(kAnsweringPrinterAddress, true));
}

// The first job to a printer the shell has never asked: a silent one makes it wait for the bound.
void BM_FirstJobToSilentPrinter(benchmark::State &state)
{
    for (auto _ : state) {
        PrintPath path(kFreshSilentPrinterAddress, false);
        state.SetIterationTime(path.printOne());
        state.counters["answered_ms"] = path.answeredSeconds * 1e3;
    }
}

} // namespace

// One job per repetition: the aggregates are over 100 jobs.
BENCHMARK(BM_PrintTicketOverhead)
    ->Iterations(1)
    ->Repetitions(100)
    ->UseManualTime()
    ->ComputeStatistics("p99", testing::p99)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrintTicketOverheadStatusAnswered)
    ->Iterations(1)
    ->Repetitions(100)
    ->UseManualTime()
    ->ComputeStatistics("p99", testing::p99)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstJobToSilentPrinter)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    warmPaths.clear();
    return 0;
}
