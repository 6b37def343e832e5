/*
 * Supplies the default status answer, an unanswered PrinterCondition, and finishedScan, a scan
 * whose cancel completes at once.
 */
#include "core/printer/printer_transport.h"

namespace zorvi {

namespace {

class FinishedScan final : public DiscoveryScan
{
public:
    Task<> cancel() override { co_return; }
};

} // namespace

Task<PrinterCondition> PrinterTransport::status(PrinterTransportType)
{
    co_return PrinterCondition{};
}

std::unique_ptr<DiscoveryScan> finishedScan()
{
    return std::make_unique<FinishedScan>();
}

} // namespace zorvi
