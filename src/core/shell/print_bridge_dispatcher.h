#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/json/json.h"
#include "core/log/log_sink.h"
#include "core/printer/printer_service.h"
#include "core/shell/uri.h"
#include "core/shell/zorvi_domain_policy.h"

#include <QLatin1String>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace zorvi {

// The hosted page as the print bridge sees it.
class BridgePage
{
public:
    virtual ~BridgePage() = default;

    // Runs `script` in the top-level document; completes when the web view has taken the script
    // (its result is not read) and fails when the web view refuses it.
    virtual Task<> runJavaScript(QString script) = 0;

    // The address the top-level frame shows at this moment, when the web view can tell. The bridge
    // answers only while this address is allowed too, so a page that went elsewhere without a
    // page-started event (history changes, a late load) cannot use the printers. No value: unknown,
    // the last allowed address alone decides. Every page answers for itself.
    virtual std::optional<QString> currentUrl() const = 0;
};

// Serves the messages that the page posts on the `PrintBridge` channel: decodes each JSON message,
// runs the printer operation it names, and answers through the page's global callbacks.
// Keeps no state between messages; several messages may be in flight at once.
class PrintBridgeDispatcher
{
public:
    static constexpr Milliseconds kTestPrintLimit{20'000};
    static constexpr Milliseconds kConnectLimit{20'000};
    static constexpr Milliseconds kRoleChangeLimit{10'000};
    static constexpr Milliseconds kPrintLimit{30'000};
    // Extensions: a status question and the drawer each connect like a test print.
    static constexpr Milliseconds kStatusLimit{20'000};
    static constexpr Milliseconds kDrawerLimit{20'000};

    PrintBridgeDispatcher(BridgePage &page, PrinterService &printerService, Clock &clock, LogSink &log,
                          ZorviDomainPolicy policy = ZorviDomainPolicy::buildDefault());
    PrintBridgeDispatcher(const PrintBridgeDispatcher &) = delete;
    PrintBridgeDispatcher &operator=(const PrintBridgeDispatcher &) = delete;

    // The address of the last page that started loading on an allowed address; none after a
    // refused top-level navigation. Set by the page; the bridge's domain gate reads it.
    void setLastAllowedUri(std::optional<Uri> uri) { _lastAllowedUri = std::move(uri); }
    const std::optional<Uri> &lastAllowedUri() const { return _lastAllowedUri; }

    // The channel handler. Finishes when its last answer has been handed to the page. Every error
    // is caught and answered with false, except a failure of that very answer, which this task
    // then fails with; nothing needs to wait for it.
    Task<> _handleBridgeMessage(QString message);

    // A fresh object with the same members in the same order when `value` is an object; else none.
    static std::optional<Json> _asStringDynamicMap(const Json &value);

    Task<> _notifyPrintStatus(bool value);
    Task<> _notifyPrinterConnection(bool value);
    Task<> _notifyPrinterRoles(Json roles);
    Task<> _notifyPrinterRoleUpdated(QString role, bool success, std::optional<Json> printer = std::nullopt);
    // Extensions: the answer of getPrinterStatus (null when there is no such printer), and each
    // problem (or recovery) a printer reports, to a page that defines the callback.
    Task<> _notifyPrinterStatusReceived(Json report);
    Task<> _notifyPrinterProblem(Json report);

private:
    // What a failure reports: the action (none before it is read) and the step under way.
    struct Handling {
        std::optional<QString> action;
        QString step = QStringLiteral("PrintBridge._handleBridgeMessage");
    };

    // The action a message names, and the member that serves it.
    struct ActionRoute {
        QLatin1String action;
        Task<> (PrintBridgeDispatcher::*serve)(Json payload, Handling &handling);
    };
    static const std::array<ActionRoute, 13> kRoutes;

    Task<> _serveMessage(QString message, Handling &handling);
    Task<> _runAction(Json payload, Handling &handling);
    Task<> _getPrinters(Json payload, Handling &handling);
    Task<> _getPrinterRoles(Json payload, Handling &handling);
    Task<> _testPrint(Json payload, Handling &handling);
    Task<> _connectPrinter(Json payload, Handling &handling);
    Task<> _setPrinterRole(Json payload, Handling &handling);
    Task<> _clearPrinterRole(Json payload, Handling &handling);
    Task<> _printTicket(Json payload, Handling &handling);
    Task<> _printKitchenTicket(Json payload, Handling &handling);
    Task<> _printAcceptedOrder(Json payload, Handling &handling);
    Task<> _printLongTest(Json payload, Handling &handling);
    Task<> _ping(Json payload, Handling &handling);
    Task<> _getPrinterStatus(Json payload, Handling &handling);
    Task<> _openCashDrawer(Json payload, Handling &handling);
    // Problems reach the page only while the bridge would answer it; a refused script is dropped.
    void _reportPrinterCondition(const PrinterConditionReport &report);

    Task<> _answerPrintStatus(bool value, Handling &handling);
    // Runs the queued operation that `start` begins, waits for it at most `limit` and answers the
    // page's print status with its outcome. `start` runs once the step names the operation.
    Task<> _answerStatusWithin(const char *operation, Milliseconds limit, std::function<Task<bool>()> start,
                               Handling &handling);
    static QString _operationStep(const char *operation, Milliseconds limit);

    Task<> _runCallback(QString name, Json argument);
    bool _isGateOpen() const;
    // Waits for a queued operation at most `limit`; on time-out the operation keeps running.
    Task<bool> _withinTimeLimit(Task<bool> operation, Milliseconds limit);
    void _log(const QString &line) { _logSink.write(line); }

    BridgePage &_page;
    PrinterService &_printerService;
    Clock &_clock;
    LogSink &_logSink;
    const ZorviDomainPolicy _policy;
    std::optional<Uri> _lastAllowedUri;
};

} // namespace zorvi
