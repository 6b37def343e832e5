#pragma once

#include "core/async/clock.h"
#include "core/async/future.h"
#include "core/async/task.h"
#include "core/json/json.h"
#include "core/log/log_sink.h"
#include "core/printer/preferences_store.h"
#include "core/printer/printer_condition_report.h"
#include "core/printer/printer_data.h"
#include "core/printer/printer_role.h"
#include "core/printer/printer_transport.h"

#include <QScopeGuard>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorvi {

// Role assignments as reported to the page: "ticket" first, "kitchen" second, each a record or null.
struct ConfiguredPrinters {
    std::optional<PrinterData> ticket;
    std::optional<PrinterData> kitchen;
    Json toJson() const;
};

// Whether a failed connect of a role's printer drops the role's assignment.
enum class OnRoleConnectFailure {
    // An explicit connect with a role that fails unassigns the role.
    removeAssignment,
    // A ticket print that cannot reach its printer keeps the restaurant's set-up.
    keepAssignment,
};

// The one object through which the system reaches receipt printers. Every operation that
// connects, prints or changes role assignments runs on its queue, one at a time.
class PrinterService
{
public:
    static constexpr const char *kConfigKey = "configured_local_printers_v1";

    PrinterService(PrinterTransport &transport, PreferencesStoreProvider store, Clock &clock, LogSink &log);
    virtual ~PrinterService() = default;
    PrinterService(const PrinterService &) = delete;
    PrinterService &operator=(const PrinterService &) = delete;

    QString activePrinterName() const;

    // Queued operations.
    Task<bool> connectPrinter(Json printer, std::optional<PrinterRole> role);
    Task<bool> assignPrinterRole(PrinterRole role, Json printer);
    Task<bool> clearPrinterRole(PrinterRole role);
    Task<bool> printOrderTicket(Json order);
    Task<bool> printKitchenTicket(Json payload);
    Task<bool> printAcceptedOrder(Json payload);
    Task<bool> connectAndPrintTest(Json printer);
    Task<bool> printLongTest();

    // Not queued. A discovery asked for while one runs waits for that one's list.
    Task<std::vector<PrinterData>> discoverPrinters();
    Task<ConfiguredPrinters> getConfiguredPrinters();

    // Queued: asks the role's printer (or the given one) how it is, on a connection of its own
    // that is closed again. None when there is no such printer; fails when it cannot be reached.
    Task<std::optional<PrinterConditionReport>> printerStatus(std::optional<PrinterRole> role, std::optional<Json> printer);
    // Queued: the drawer kick pulse to the role's printer; false when it cannot be sent.
    Task<bool> openCashDrawer(PrinterRole role);

    // Called with each problem a printer reports on a job (also a near end of paper), and once
    // when a printer that had a problem is next seen healthy. Printers that say nothing never call.
    using ConditionListener = std::function<void(const PrinterConditionReport &)>;
    void addConditionListener(ConditionListener listener) { _conditionListeners.push_back(std::move(listener)); }

protected:
    using Operation = std::function<Task<bool>()>;

    Task<bool> _enqueuePrinterOperation(Operation operation);
    Task<bool> _connectToPrinterData(Json printer);
    Task<> _disconnectActivePrinter();

    Task<> _runSharedDiscovery(Future<std::vector<PrinterData>> shared);
    Task<std::vector<PrinterData>> _scanForPrinters();

    // Sends to the active printer, connecting first when needed; logs and rethrows a failure.
    Task<> _sendBytes(ByteList bytes);
    Task<> _deliver(ByteList bytes, PrinterTransportType type, PrinterModel model);
    Task<> _connectIfNeeded(PrinterModel model, PrinterTransportType type);
    // A network printer's connection is dropped after each job, so the socket is free for others.
    Task<> _sendAtOnce(ByteList bytes, PrinterTransportType type);
    Task<> _sendInSegments(ByteList bytes);
    // Before the job's bytes: a printer that says it cannot print gets nothing (PrinterProblemError).
    Task<> _checkBeforeSending(PrinterTransportType type);
    // After a job (a network one: inside the pause before the close): a problem that came up while printing.
    // A printer reported for having stopped taking a ticket that then took every byte is healthy again.
    void _noteWholeJobTaken();
    Task<> _checkAfterSending(PrinterTransportType type);
    // A Bluetooth job has no pause before a close to ask in: the question goes next on the queue,
    // on the connection that stays open, after the job has been answered.
    void _askAfterBluetoothJob();
    Task<bool> _checkAfterBluetoothJob(std::optional<QString> printerKey, std::optional<PrinterRole> role);
    // Reports a problem or a recovery of the active printer to the listeners.
    PrinterConditionReport _noteCondition(const PrinterCondition &condition);
    PrinterConditionReport _activeReport(const PrinterCondition &condition) const;
    // Logs the line of a printer that refused the job; false for every other failure.
    bool _logPrinterProblem(const std::exception_ptr &failure, const QString &job);
    // Names the role whose job is under way in the problem lines, until the guard goes.
    [[nodiscard]] auto _workingFor(PrinterRole role)
    {
        _jobRole = role;
        return qScopeGuard([this] { _jobRole.reset(); });
    }
    Task<bool> _queryStatus(std::optional<PrinterRole> role, std::optional<Json> printer,
                            std::shared_ptr<std::optional<PrinterConditionReport>> report);
    Task<bool> _openCashDrawer(PrinterRole role);

    Task<bool> _connectPrinter(Json printer, std::optional<PrinterRole> role,
                               OnRoleConnectFailure onFailure = OnRoleConnectFailure::removeAssignment);
    Task<> _connectAndRecord(Json printer, std::optional<PrinterRole> role);
    Task<> _ensureInitialized();
    Task<> _restoreConfiguredPrinters();
    Task<> _persistConfiguredPrinters();
    Task<bool> _assignPrinterRole(PrinterRole role, Json printer);
    Task<bool> _clearPrinterRole(PrinterRole role);

    Task<bool> _printOrderTicket(Json order);
    Task<> _sendOrderTicket(Json order);
    Task<bool> _printKitchenTicket(Json payload);
    Task<> _sendKitchenTicket(Json payload);
    Task<bool> _printAcceptedOrder(Json payload);
    Task<bool> _connectAndPrintTest(Json printer);
    Task<> _connectAndSendTestPage(Json printer);
    Task<bool> _printLongTest();
    Task<> _sendLongTestPage();

    // Sets up the ESC/POS generator and writes the short test page; throws when the set-up fails.
    virtual ByteList _buildShortTestPage() const;

    static PrinterData _normalizePrinterData(const Json &printer);
    static PrinterTransportType _resolvePrinterType(const PrinterData &data);
    static PrinterModel _buildPrinterModel(const PrinterData &data, PrinterTransportType type);
    static QString _printerKey(const PrinterData &data);

    std::optional<PrinterData> _configuredPrinter(PrinterRole role) const;
    void _setConfiguredPrinter(PrinterRole role, PrinterData data);
    void _removeConfiguredPrinter(PrinterRole role);

    void _log(const QString &line) { _logSink.write(line); }

    PrinterTransport &_transport;
    PreferencesStoreProvider _store;
    Clock &_clock;
    LogSink &_logSink;

    std::vector<std::pair<PrinterRole, PrinterData>> _configuredPrinters;
    std::optional<PrinterTransportType> _activeType;
    std::optional<PrinterModel> _activeModel;
    std::optional<QString> _activePrinterKey;
    bool _isConnected = false;
    bool _initialized = false;
    // Set while a restore runs, so overlapping first calls share it.
    std::optional<Future<>> _restoring;
    // Set while a discovery scans, so calls that arrive meanwhile share its scans and its list.
    std::optional<Future<std::vector<PrinterData>>> _discovery;
    // The role of the ticket being printed, so a problem line names it.
    std::optional<PrinterRole> _jobRole;
    // Printers (by key) whose last report was a problem, and what it was.
    std::map<QString, QString> _reportedProblems;
    std::vector<ConditionListener> _conditionListeners;
    Future<> _operationQueue = Future<>::ready();
};

} // namespace zorvi
