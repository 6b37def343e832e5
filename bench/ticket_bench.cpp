// Rendering cost of the customer and kitchen tickets, by number of items.
#include "bench_orders.h"
#include "core/tickets/customer_ticket.h"
#include "core/tickets/kitchen_ticket.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

using namespace zorvi;

namespace {

// A fixed time, so every run passes the builders the same moment.
const QDateTime kNow(QDate(2026, 3, 5), QTime(19, 4));

void BM_CustomerTicket(benchmark::State &state)
{
    // The order is built outside the timed loop, so only rendering is measured.
    const Json order = testing::sampleOrder(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        ByteList ticket = tickets::buildCustomerTicket(order, kNow);
        bytes = ticket.size();
        // DoNotOptimize keeps the compiler from dropping a build whose result is otherwise unused.
        benchmark::DoNotOptimize(ticket.data());
    }
    // The size of the last render, reported beside the time to show how output grows with items.
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_KitchenTicket(benchmark::State &state)
{
    // The kitchen builder takes the whole message with the order under "order", not the bare
    // order.
    const Json message{{"order", testing::sampleOrder(static_cast<int>(state.range(0)))}};
    std::size_t bytes = 0;
    for (auto _ : state) {
        ByteList ticket = tickets::buildKitchenTicket(message, kNow);
        bytes = ticket.size();
        benchmark::DoNotOptimize(ticket.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

} // namespace

// Each ticket is measured at 5, 50 and 500 items.
BENCHMARK(BM_CustomerTicket)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitchenTicket)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
