/*
 * Builds customer and kitchen tickets from JSON and sends them, each as one operation passed to
 * _enqueuePrinterOperation. An order ticket goes to the configured ticket printer when there is
 * one, and otherwise to the printer already active. A kitchen ticket needs a configured kitchen
 * printer. printAcceptedOrder drops payloads whose status tickets::ignoredKitchenStatus flags and
 * prints the rest as kitchen tickets. Each path turns failures into false and logs them, with
 * printer problems reported through _logPrinterProblem under the "ticket" job name.
 */
#include "core/async/attempt.h"
#include "core/printer/debug_order.h"
#include "core/printer/printer_error.h"
#include "core/printer/printer_service.h"
#include "core/tickets/customer_ticket.h"
#include "core/tickets/kitchen_ticket.h"

// Customer and kitchen tickets.
namespace zorvi {

namespace {

const QString kTicketJob = QStringLiteral("ticket");

ByteList _buildRawTicket(const Json &order, const QDateTime &now)
{
    debugOrder(order);
    return tickets::buildCustomerTicket(order, now);
}

ByteList _buildRawKitchenTicket(const Json &message, const QDateTime &now)
{
    return tickets::buildKitchenTicket(message, now);
}

} // namespace

Task<bool> PrinterService::printOrderTicket(Json order)
{
    return _enqueuePrinterOperation([this, order = std::move(order)] { return _printOrderTicket(order); });
}

Task<bool> PrinterService::printKitchenTicket(Json payload)
{
    return _enqueuePrinterOperation([this, payload = std::move(payload)] { return _printKitchenTicket(payload); });
}

Task<bool> PrinterService::printAcceptedOrder(Json payload)
{
    return _enqueuePrinterOperation([this, payload = std::move(payload)] { return _printAcceptedOrder(payload); });
}

Task<bool> PrinterService::_printOrderTicket(Json order)
{
    co_await _ensureInitialized();

    // The result of _workingFor is kept in a named local so it lasts until this coroutine ends,
    // across both the connect and the send.
    const auto forRole = _workingFor(PrinterRole::ticket);
    // With no ticket printer configured there is no connect, and the ticket goes to the active
    // printer if there is one.
    if (const auto printer = _configuredPrinter(PrinterRole::ticket)) {
        // A printer that is off for a moment must not cost the restaurant its set-up.
        const bool connected = co_await _connectPrinter(printer->toJson(), PrinterRole::ticket, OnRoleConnectFailure::keepAssignment);
        if (!connected) {
            _log(QStringLiteral("[PrinterService] printOrderTicket: failed to connect configured ticket printer."));
            co_return false;
        }
    }
    // This catches both no configured printer and nothing connected before, so there is nowhere to
    // send the ticket.
    if (!_activeType) {
        _log(QStringLiteral("[PrinterService] printOrderTicket: No active printer."));
        co_return false;
    }

    if (const Failure failure = co_await attempt(_sendOrderTicket(std::move(order)))) {
        if (_logPrinterProblem(failure.exception, kTicketJob))
            co_return false;
        _log(QStringLiteral("[PrinterService] printOrderTicket ERROR (") + activePrinterName() + QStringLiteral("): ")
             + errorText(failure.exception));
        co_return false;
    }
    co_return true;
}

Task<> PrinterService::_sendOrderTicket(Json order)
{
    _log(QStringLiteral("[PrinterService] printOrderTicket: building raw ticket..."));
    // The time comes from _clock rather than the system clock, so the ticket builder gets whatever
    // time the service's clock gives.
    ByteList bytes = _buildRawTicket(order, _clock.now());
    _log(QStringLiteral("[PrinterService] printOrderTicket: %1 bytes built. Sending...").arg(bytes.size()));
    co_await _sendBytes(std::move(bytes));
    _log(QStringLiteral("[PrinterService] printOrderTicket: done."));
}

Task<bool> PrinterService::_printKitchenTicket(Json payload)
{
    co_await _ensureInitialized();

    // Unlike the order ticket, a kitchen ticket never falls back to the active printer; without a
    // configured kitchen printer it fails.
    const auto printer = _configuredPrinter(PrinterRole::kitchen);
    if (!printer) {
        _log(QStringLiteral("[PrinterService] printKitchenTicket: No kitchen printer configured."));
        co_return false;
    }
    const auto forRole = _workingFor(PrinterRole::kitchen);
    const bool connected = co_await _connectPrinter(printer->toJson(), PrinterRole::kitchen, OnRoleConnectFailure::keepAssignment);
    if (!connected) {
        _log(QStringLiteral("[PrinterService] printKitchenTicket: failed to connect kitchen printer."));
        co_return false;
    }

    // A printer problem thrown during the send is logged once by _logPrinterProblem, and any other
    // error falls through to the generic line.
    if (const Failure failure = co_await attempt(_sendKitchenTicket(std::move(payload)))) {
        if (_logPrinterProblem(failure.exception, kTicketJob))
            co_return false;
        _log(QStringLiteral("[PrinterService] printKitchenTicket ERROR: ") + errorText(failure.exception));
        co_return false;
    }
    co_return true;
}

Task<> PrinterService::_sendKitchenTicket(Json payload)
{
    co_await _sendBytes(_buildRawKitchenTicket(payload, _clock.now()));
}

Task<bool> PrinterService::_printAcceptedOrder(Json payload)
{
    // An ignored status returns true: nothing is printed, but the caller does not see a failure.
    if (const auto ignored = tickets::ignoredKitchenStatus(payload)) {
        _log(QStringLiteral("[PrinterService] printAcceptedOrder: ignored non-accepted status=") + *ignored);
        co_return true;
    }
    // This calls _printKitchenTicket directly rather than printKitchenTicket, because it already
    // runs as the queued operation.
    co_return co_await _printKitchenTicket(std::move(payload));
}

} // namespace zorvi
