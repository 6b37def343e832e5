#include "core/async/attempt.h"
#include "core/escpos/cash_drawer.h"
#include "core/printer/printer_error.h"
#include "core/printer/printer_problem_error.h"
#include "core/printer/printer_service.h"

// What printers say of themselves: checks around each job, the status question and the drawer.
namespace zorvi {

namespace {

// "[PrinterService] Kitchen printer 'Cocina': out of paper; ticket not sent."
const QString kNotSentLine = QStringLiteral("[PrinterService] %1 '%2': %3; %4 not sent.");
// A problem that is no reason to hold the job back, such as paper near its end.
const QString kWarningLine = QStringLiteral("[PrinterService] %1 '%2': %3.");
// Paper ran out (or the cover opened) with the job on its way: the printer keeps what it took.
const QString kDuringJobLine = QStringLiteral("[PrinterService] %1 '%2': %3 while printing.");
const QString kDrawerJob = QStringLiteral("drawer kick");
const QString kNoDrawerPrinterLine = QStringLiteral("[PrinterService] openCashDrawer: no %1 printer configured.");

// Not a lambda inside the public operation: its captures would live in a coroutine frame of their own.
Task<std::optional<PrinterConditionReport>> reportOnceDone(Task<bool> queued,
                                                           std::shared_ptr<std::optional<PrinterConditionReport>> report)
{
    co_await std::move(queued);
    co_return *report;
}

} // namespace

PrinterConditionReport PrinterService::_activeReport(const PrinterCondition &condition) const
{
    std::optional<PrinterRole> role = _jobRole;
    if (!role) {
        for (const auto &[assigned, data] : _configuredPrinters)
            if (_activePrinterKey && _printerKey(data) == *_activePrinterKey)
                role = assigned;
    }
    QString name = activePrinterName();
    if (role)
        if (const auto configured = _configuredPrinter(*role); configured && _printerKey(*configured) == _activePrinterKey)
            name = configured->name;
    return PrinterConditionReport{role, name, condition};
}

PrinterConditionReport PrinterService::_noteCondition(const PrinterCondition &condition)
{
    PrinterConditionReport report = _activeReport(condition);
    if (!condition.answered() || !_activePrinterKey)
        return report;
    const QString key = *_activePrinterKey;
    if (condition.healthy()) {
        if (_reportedProblems.erase(key) == 0)
            return report;
    } else {
        _reportedProblems[key] = condition.problem();
    }
    for (const ConditionListener &listener : _conditionListeners)
        listener(report);
    return report;
}

Task<> PrinterService::_checkBeforeSending(PrinterTransportType type)
{
    const PrinterCondition condition = co_await _transport.status(type);
    const PrinterConditionReport report = _noteCondition(condition);
    if (!condition.stopsPrinting()) {
        if (!condition.healthy())
            _log(kWarningLine.arg(report.subject(), report.printerName, condition.problem()));
        co_return;
    }
    if (type == PrinterTransportType::network) {
        // Nothing was sent; the socket goes back to the printer at once.
        co_await attempt(_transport.disconnect(type));
        _isConnected = false;
    }
    throw PrinterProblemError(condition);
}

void PrinterService::_noteWholeJobTaken()
{
    if (!_activePrinterKey)
        return;
    const auto reported = _reportedProblems.find(*_activePrinterKey);
    if (reported == _reportedProblems.end() || reported->second != PrinterCondition{.stoppedTakingJob = true}.problem())
        return;
    // It stopped taking the ticket and then took all of it: it is printing again.
    escpos::PrinterStatus printing;
    printing.online = true;
    _noteCondition(PrinterCondition{.status = printing});
}

Task<> PrinterService::_checkAfterSending(PrinterTransportType type)
{
    const PrinterCondition condition = co_await _transport.status(type);
    const PrinterConditionReport report = _noteCondition(condition);
    if (!condition.healthy())
        _log(kDuringJobLine.arg(report.subject(), report.printerName, condition.problem()));
}

void PrinterService::_askAfterBluetoothJob()
{
    const std::optional<QString> printerKey = _activePrinterKey;
    const std::optional<PrinterRole> role = _jobRole;
    _enqueuePrinterOperation([this, printerKey, role] { return _checkAfterBluetoothJob(printerKey, role); });
}

Task<bool> PrinterService::_checkAfterBluetoothJob(std::optional<QString> printerKey, std::optional<PrinterRole> role)
{
    // Another printer or a closed connection since the job: the question would be about something else.
    if (!_isConnected || _activeType != PrinterTransportType::bluetooth || _activePrinterKey != printerKey)
        co_return true;
    _jobRole = role;
    const auto forgetRole = qScopeGuard([this] { _jobRole.reset(); });
    co_await attempt(_checkAfterSending(PrinterTransportType::bluetooth));
    co_return true;
}

bool PrinterService::_logPrinterProblem(const std::exception_ptr &failure, const QString &job)
{
    const std::optional<PrinterProblemError> problem = errorAs<PrinterProblemError>(failure);
    if (!problem)
        return false;
    const PrinterConditionReport report = _activeReport(problem->condition);
    _log(kNotSentLine.arg(report.subject(), report.printerName, problem->condition.problem(), job));
    return true;
}

// --- The status question -------------------------------------------------------------------------

Task<std::optional<PrinterConditionReport>> PrinterService::printerStatus(std::optional<PrinterRole> role,
                                                                          std::optional<Json> printer)
{
    auto report = std::make_shared<std::optional<PrinterConditionReport>>();
    return reportOnceDone(
        _enqueuePrinterOperation([this, role, printer = std::move(printer), report] { return _queryStatus(role, printer, report); }),
        report);
}

Task<bool> PrinterService::_queryStatus(std::optional<PrinterRole> role, std::optional<Json> printer,
                                        std::shared_ptr<std::optional<PrinterConditionReport>> report)
{
    co_await _ensureInitialized();
    if (!printer && role)
        if (const auto configured = _configuredPrinter(*role))
            printer = configured->toJson();
    if (!printer)
        co_return true;
    if (role)
        _jobRole = role;
    const auto forgetRole = qScopeGuard([this] { _jobRole.reset(); });
    co_await _connectToPrinterData(_normalizePrinterData(*printer).toJson());
    const PrinterTransportType type = *_activeType;
    const PrinterCondition condition = co_await _transport.status(type);
    *report = _noteCondition(condition);
    if (type == PrinterTransportType::network) {
        // As after a job: the printer's one socket is not held.
        co_await attempt(_transport.disconnect(type));
        _isConnected = false;
    }
    co_return true;
}

// --- The cash drawer -----------------------------------------------------------------------------

Task<bool> PrinterService::openCashDrawer(PrinterRole role)
{
    return _enqueuePrinterOperation([this, role] { return _openCashDrawer(role); });
}

Task<bool> PrinterService::_openCashDrawer(PrinterRole role)
{
    co_await _ensureInitialized();
    const auto printer = _configuredPrinter(role);
    if (!printer) {
        _log(kNoDrawerPrinterLine.arg(roleName(role)));
        co_return false;
    }
    const auto forRole = _workingFor(role);
    if (!co_await _connectPrinter(printer->toJson(), role, OnRoleConnectFailure::keepAssignment))
        co_return false;
    if (const Failure failure = co_await attempt(_sendBytes(escpos::drawerKick()))) {
        if (!_logPrinterProblem(failure.exception, kDrawerJob))
            _log(QStringLiteral("[PrinterService] openCashDrawer ERROR: ") + errorText(failure.exception));
        co_return false;
    }
    co_return true;
}

} // namespace zorvi
