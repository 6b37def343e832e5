/*
 * Prints test pages through _enqueuePrinterOperation. connectAndPrintTest first connects to the
 * printer record it is given, then sends the short page. printLongTest sends the long page to
 * whichever printer is already active, and refuses when there is none. Every failure becomes
 * false: a printer problem is logged by _logPrinterProblem under the "test page" job name, and any
 * other error is logged with its text.
 */
#include "core/async/attempt.h"
#include "core/printer/printer_error.h"
#include "core/printer/printer_service.h"
#include "core/tickets/test_pages.h"

// Test pages.
namespace zorvi {

namespace {

const QString kTestPageJob = QStringLiteral("test page");

} // namespace

Task<bool> PrinterService::connectAndPrintTest(Json printer)
{
    // The printer record is moved into the lambda, so it lives there until the queued operation
    // runs _connectAndPrintTest.
    return _enqueuePrinterOperation([this, printer = std::move(printer)] { return _connectAndPrintTest(printer); });
}

Task<bool> PrinterService::printLongTest()
{
    return _enqueuePrinterOperation([this] { return _printLongTest(); });
}

ByteList PrinterService::_buildShortTestPage() const
{
    return tickets::buildShortTestPage();
}

Task<bool> PrinterService::_connectAndPrintTest(Json printer)
{
    if (const Failure failure = co_await attempt(_connectAndSendTestPage(std::move(printer)))) {
        // When _logPrinterProblem recognises a printer problem it has already written the line, so
        // the generic connection error is not logged as well.
        if (_logPrinterProblem(failure.exception, kTestPageJob))
            co_return false;
        _log(QStringLiteral("Printer Connection Error: ") + errorText(failure.exception));
        co_return false;
    }
    co_return true;
}

Task<> PrinterService::_connectAndSendTestPage(Json printer)
{
    // The record goes through _normalizePrinterData and back to JSON before the connect, so the
    // connect sees the normalized fields.
    co_await _connectToPrinterData(_normalizePrinterData(printer).toJson());
    ByteList page = _buildShortTestPage();
    co_await _sendBytes(std::move(page));
}

Task<bool> PrinterService::_printLongTest()
{
    // There is no connect step here: the long page goes over the connection left by an earlier
    // operation, and with no active type there is nothing to send it to.
    if (!_activeType) {
        _log(QStringLiteral("[PrinterService] printLongTest: No active printer. Aborting."));
        co_return false;
    }
    if (const Failure failure = co_await attempt(_sendLongTestPage())) {
        if (_logPrinterProblem(failure.exception, kTestPageJob))
            co_return false;
        _log(QStringLiteral("[PrinterService] printLongTest ERROR: ") + errorText(failure.exception));
        co_return false;
    }
    co_return true;
}

Task<> PrinterService::_sendLongTestPage()
{
    _log(QStringLiteral("[PrinterService] printLongTest: building raw ESC/POS bytes..."));
    ByteList page = tickets::buildLongTestPage();
    _log(QStringLiteral("[PrinterService] printLongTest: %1 raw bytes built. Sending...").arg(page.size()));
    co_await _sendBytes(std::move(page));
}

} // namespace zorvi
