/*
 * Carries each message the page posts on the print bridge through a domain gate, JSON decoding and
 * a route table to one printer operation, then answers through a page callback built by
 * buildWindowCallback. A Handling record, owned by _handleBridgeMessage and passed down by
 * reference, takes the action and the step under way, so any exception caught at the top can be
 * logged with both and answered with false. Printer operations are awaited under per-action time
 * limits. Condition reports pushed by the printer service reach the page through the same gate as
 * messages.
 */
#include "core/shell/print_bridge_dispatcher.h"

#include "core/async/attempt.h"
#include "core/async/seconds_text.h"
#include "core/async/time_limit.h"
#include "core/printer/printer_error.h"
#include "core/shell/bridge_message_decoding.h"
#include "core/shell/js_bridge_codec.h"

#include <algorithm>
#include <optional>

namespace zorvi {

namespace {

// Logged whenever a message arrives while the gate is closed, whatever its action; the page then
// gets a false print status, even for connectPrinter.
const QString kBlockedOutsideDomainLine = QStringLiteral("PrintBridge blocked outside allowed Zorvi domain.");

// The text form of a member: null and a missing member give none.
std::optional<QString> memberText(const Json &message, const char *key)
{
    const auto it = message.find(key);
    if (it == message.end() || it->is_null())
        return std::nullopt;
    // A member set to null counts as absent, so {"role": null} behaves like a message without a
    // role; any other value is handed to jsonValueText.
    return jsonValueText(*it);
}

// Yields an object copy of the member, or none when it is missing or is not an object (null,
// string, array), so callers test only for presence.
std::optional<Json> memberObject(const Json &message, const char *key)
{
    const auto it = message.find(key);
    if (it == message.end())
        return std::nullopt;
    return PrintBridgeDispatcher::_asStringDynamicMap(*it);
}

} // namespace

PrintBridgeDispatcher::PrintBridgeDispatcher(BridgePage &page, PrinterService &printerService, Clock &clock,
                                             LogSink &log, ZorviDomainPolicy policy)
    : _page(page), _printerService(printerService), _clock(clock), _logSink(log), _policy(std::move(policy))
{
    // The listener captures this, so every condition report goes through _reportPrinterCondition
    // and meets the same gate as a message.
    _printerService.addConditionListener([this](const PrinterConditionReport &report) { _reportPrinterCondition(report); });
}

bool PrintBridgeDispatcher::_isGateOpen() const
{
    // Both tests are needed. The stored address must still satisfy the policy held here, and a
    // page that moved since it was stored must be on an allowed address too. Example: stored
    // address allowed and currentUrl none gives open; currentUrl refused gives closed.
    if (!_lastAllowedUri || !_policy.isAllowedUri(*_lastAllowedUri))
        return false;
    const std::optional<QString> current = _page.currentUrl();
    return !current || _policy.isAllowedUrl(*current);
}

std::optional<Json> PrintBridgeDispatcher::_asStringDynamicMap(const Json &value)
{
    // Any non-object JSON gives none, which _serveMessage treats as a malformed payload.
    if (!value.is_object())
        return std::nullopt;
    Json copy = Json::object();
    for (const auto &[key, member] : value.items())
        copy[key] = member;
    return copy;
}

Task<> PrintBridgeDispatcher::_runCallback(QString name, Json argument)
{
    std::vector<Json> arguments;
    arguments.push_back(std::move(argument));
    // Every name passed in this file is a fixed literal that matches buildWindowCallback's
    // identifier pattern.
    QString script = buildWindowCallback(name, arguments);
    co_await _page.runJavaScript(std::move(script));
}

Task<> PrintBridgeDispatcher::_notifyPrintStatus(bool value)
{
    return _runCallback(QStringLiteral("onPrinterStatusUpdated"), Json(value));
}

Task<> PrintBridgeDispatcher::_notifyPrinterConnection(bool value)
{
    return _runCallback(QStringLiteral("onPrinterConnectionChanged"), Json(value));
}

Task<> PrintBridgeDispatcher::_notifyPrinterRoles(Json roles)
{
    return _runCallback(QStringLiteral("onPrinterRolesReceived"), std::move(roles));
}

Task<> PrintBridgeDispatcher::_notifyPrinterRoleUpdated(QString role, bool success, std::optional<Json> printer)
{
    // The page receives {"role": ..., "success": ..., "printer": ...}; with no printer given,
    // printer is null.
    Json update = Json::object();
    update["role"] = role.toStdString();
    update["success"] = success;
    update["printer"] = printer ? std::move(*printer) : Json(nullptr);
    return _runCallback(QStringLiteral("onPrinterRoleUpdated"), std::move(update));
}

Task<> PrintBridgeDispatcher::_notifyPrinterStatusReceived(Json report)
{
    return _runCallback(QStringLiteral("onPrinterStatusReceived"), std::move(report));
}

Task<> PrintBridgeDispatcher::_notifyPrinterProblem(Json report)
{
    return _runCallback(QStringLiteral("onPrinterProblem"), std::move(report));
}

void PrintBridgeDispatcher::_reportPrinterCondition(const PrinterConditionReport &report)
{
    if (!_isGateOpen())
        return;
    // A captureless coroutine lambda takes the notification task and awaits it through attempt, so
    // a refused or failing script is swallowed instead of propagating; the returned task is
    // discarded, so nothing here waits for it.
    [](Task<> notified) -> Task<> { co_await attempt(std::move(notified)); }(_notifyPrinterProblem(report.toJson()));
}

Task<bool> PrintBridgeDispatcher::_withinTimeLimit(Task<bool> operation, Milliseconds limit)
{
    // The time-out error is built up front because withTimeLimit takes it as an exception_ptr; its
    // text names the limit through secondsText.
    auto timedOut = std::make_exception_ptr(ZorviError(QStringLiteral("timed out after ") + secondsText(limit)));
    return withTimeLimit(_clock, std::move(operation), limit, std::move(timedOut));
}

Task<> PrintBridgeDispatcher::_handleBridgeMessage(QString message)
{
    if (!_isGateOpen()) {
        _log(kBlockedOutsideDomainLine);
        co_await _notifyPrintStatus(false);
        co_return;
    }

    // Handling lives in this coroutine frame and outlives the awaited _serveMessage, which writes
    // the action and the step into it as it goes.
    Handling handling;
    // attempt turns any exception from decoding, routing or a printer operation into a Failure, so
    // only the answer sent below can fail this task.
    const Failure failure = co_await attempt(_serveMessage(std::move(message), handling));
    if (!failure)
        co_return;

    // The log names the action and the last step set before the throw. For example, a
    // connectPrinter that times out logs the step "PrinterService.connectPrinter (limit …)" with
    // the time-out error text.
    const QString actionText = handling.action.value_or(QStringLiteral("null"));
    _log(QStringLiteral("PrintBridge Error (") + actionText + QStringLiteral("): ") + errorText(failure.exception));
    _log(QStringLiteral("PrintBridge stack: #0 ") + handling.step
         + QStringLiteral(" <- #1 PrintBridge._handleBridgeMessage(") + actionText + u')');
    // A failed connectPrinter is answered on the connection callback, the one that action answers
    // on when it succeeds. Every other action, and a message without an action, gets a false print
    // status.
    if (handling.action == QStringLiteral("connectPrinter"))
        co_await _notifyPrinterConnection(false);
    else
        co_await _notifyPrintStatus(false);
}

Task<> PrintBridgeDispatcher::_serveMessage(QString message, Handling &handling)
{
    _log(QStringLiteral("PrintBridge raw message: ") + message);

    handling.step = QStringLiteral("JSON decoding of the message");
    // Any JSON that is not an object ends here with a false print status, before an action is
    // read.
    std::optional<Json> payload = _asStringDynamicMap(decodeBridgeMessage(message));
    if (!payload) {
        _log(QStringLiteral("PrintBridge received a non-map payload."));
        handling.step = QStringLiteral("PrintBridge._notifyPrintStatus");
        co_await _notifyPrintStatus(false);
        co_return;
    }

    // A missing or null action leaves the optional empty; it is logged as "null" and later matches
    // no route.
    handling.action = memberText(*payload, "action");
    _log(QStringLiteral("PrintBridge action: ") + handling.action.value_or(QStringLiteral("null")));
    co_await _runAction(std::move(*payload), handling);
}

// Adding a route means raising the array size in the header as well. Page action names differ from
// member names in places: "printKdsTicket" is served by _printKitchenTicket, "__bridgePing" by
// _ping.
const std::array<PrintBridgeDispatcher::ActionRoute, 13> PrintBridgeDispatcher::kRoutes{{
    {QLatin1String("getPrinters"), &PrintBridgeDispatcher::_getPrinters},
    {QLatin1String("getPrinterRoles"), &PrintBridgeDispatcher::_getPrinterRoles},
    {QLatin1String("testPrint"), &PrintBridgeDispatcher::_testPrint},
    {QLatin1String("connectPrinter"), &PrintBridgeDispatcher::_connectPrinter},
    {QLatin1String("setPrinterRole"), &PrintBridgeDispatcher::_setPrinterRole},
    {QLatin1String("clearPrinterRole"), &PrintBridgeDispatcher::_clearPrinterRole},
    {QLatin1String("printTicket"), &PrintBridgeDispatcher::_printTicket},
    {QLatin1String("printKdsTicket"), &PrintBridgeDispatcher::_printKitchenTicket},
    {QLatin1String("printAcceptedOrder"), &PrintBridgeDispatcher::_printAcceptedOrder},
    {QLatin1String("longTestPrint"), &PrintBridgeDispatcher::_printLongTest},
    {QLatin1String("__bridgePing"), &PrintBridgeDispatcher::_ping},
    {QLatin1String("getPrinterStatus"), &PrintBridgeDispatcher::_getPrinterStatus},
    {QLatin1String("openCashDrawer"), &PrintBridgeDispatcher::_openCashDrawer},
}};

Task<> PrintBridgeDispatcher::_runAction(Json payload, Handling &handling)
{
    // A linear search. An empty action compares unequal to every route, so it falls through to the
    // unknown-action answer.
    const auto route = std::find_if(kRoutes.begin(), kRoutes.end(), [&handling](const ActionRoute &candidate) {
        return handling.action == candidate.action;
    });
    if (route != kRoutes.end()) {
        co_await (this->*route->serve)(std::move(payload), handling);
        co_return;
    }
    // No action is an unknown action.
    _log(QStringLiteral("PrintBridge received unknown action: ") + handling.action.value_or(QStringLiteral("null")));
    co_await _answerPrintStatus(false, handling);
}

QString PrintBridgeDispatcher::_operationStep(const char *operation, Milliseconds limit)
{
    // For example, ("clearPrinterRole", kRoleChangeLimit) gives "PrinterService.clearPrinterRole
    // (limit X)", with X the secondsText of 10 000 ms.
    return QStringLiteral("PrinterService.%1 (limit %2)").arg(QLatin1String(operation), secondsText(limit));
}

Task<> PrintBridgeDispatcher::_answerPrintStatus(bool value, Handling &handling)
{
    handling.step = QStringLiteral("PrintBridge._notifyPrintStatus");
    co_await _notifyPrintStatus(value);
}

Task<> PrintBridgeDispatcher::_answerStatusWithin(const char *operation, Milliseconds limit,
                                                  std::function<Task<bool>()> start, Handling &handling)
{
    // The step is set before start() runs, so an exception thrown while starting is logged under
    // this operation. A time-out surfaces as an exception from _withinTimeLimit, so the answer
    // below is sent only when the operation finished in time; otherwise the top level answers
    // false.
    handling.step = _operationStep(operation, limit);
    const bool done = co_await _withinTimeLimit(start(), limit);
    co_await _answerPrintStatus(done, handling);
}

Task<> PrintBridgeDispatcher::_getPrinters(Json, Handling &handling)
{
    handling.step = QStringLiteral("PrinterService.discoverPrinters");
    const std::vector<PrinterData> printers = co_await _printerService.discoverPrinters();
    Json list = Json::array();
    for (const PrinterData &printer : printers)
        list.push_back(printer.toJson());
    // The page receives the list as one string holding its JSON text.
    Json text = list.dump(-1, ' ', false, Json::error_handler_t::replace);
    handling.step = QStringLiteral("PrintBridge._runCallback(onLocalPrintersReceived)");
    co_await _runCallback(QStringLiteral("onLocalPrintersReceived"), std::move(text));
}

Task<> PrintBridgeDispatcher::_getPrinterRoles(Json, Handling &handling)
{
    handling.step = QStringLiteral("PrinterService.getConfiguredPrinters");
    const ConfiguredPrinters roles = co_await _printerService.getConfiguredPrinters();
    handling.step = QStringLiteral("PrintBridge._notifyPrinterRoles");
    co_await _notifyPrinterRoles(roles.toJson());
}

Task<> PrintBridgeDispatcher::_testPrint(Json payload, Handling &handling)
{
    // A missing or non-object printer gets a false print status without touching the printer
    // service.
    std::optional<Json> printer = memberObject(payload, "printer");
    if (!printer) {
        co_await _answerPrintStatus(false, handling);
        co_return;
    }
    // start is called once, while this coroutine is suspended in the co_await, so the printer
    // captured by reference is still alive when it is moved out.
    co_await _answerStatusWithin("connectAndPrintTest", kTestPrintLimit,
                                 [&] { return _printerService.connectAndPrintTest(std::move(*printer)); }, handling);
}

Task<> PrintBridgeDispatcher::_connectPrinter(Json payload, Handling &handling)
{
    std::optional<Json> printer = memberObject(payload, "printer");
    // Without a printer the answer goes to the connection callback, not to the print status.
    if (!printer) {
        handling.step = QStringLiteral("PrintBridge._notifyPrinterConnection");
        co_await _notifyPrinterConnection(false);
        co_return;
    }
    // When roleFromName yields no role, only the connection answer below is sent.
    const std::optional<PrinterRole> role = roleFromName(memberText(payload, "role"));
    handling.step = _operationStep("connectPrinter", kConnectLimit);
    const bool connected = co_await _withinTimeLimit(_printerService.connectPrinter(*printer, role), kConnectLimit);
    handling.step = QStringLiteral("PrintBridge._notifyPrinterConnection");
    co_await _notifyPrinterConnection(connected);
    if (!role)
        co_return;
    // A failed connection is reported with success false and a null printer rather than echoing
    // the printer back.
    if (!connected)
        printer.reset();
    handling.step = QStringLiteral("PrintBridge._notifyPrinterRoleUpdated");
    co_await _notifyPrinterRoleUpdated(roleName(*role), connected, std::move(printer));
}

Task<> PrintBridgeDispatcher::_setPrinterRole(Json payload, Handling &handling)
{
    std::optional<Json> printer = memberObject(payload, "printer");
    const std::optional<PrinterRole> role = roleFromName(memberText(payload, "role"));
    // Both a printer object and a recognized role are needed; either one missing gets a false
    // print status.
    if (!printer || !role) {
        co_await _answerPrintStatus(false, handling);
        co_return;
    }
    handling.step = _operationStep("assignPrinterRole", kRoleChangeLimit);
    const bool assigned = co_await _withinTimeLimit(_printerService.assignPrinterRole(*role, *printer), kRoleChangeLimit);
    if (!assigned)
        printer.reset();
    handling.step = QStringLiteral("PrintBridge._notifyPrinterRoleUpdated");
    co_await _notifyPrinterRoleUpdated(roleName(*role), assigned, std::move(printer));
}

Task<> PrintBridgeDispatcher::_clearPrinterRole(Json payload, Handling &handling)
{
    const std::optional<PrinterRole> role = roleFromName(memberText(payload, "role"));
    if (!role) {
        co_await _answerPrintStatus(false, handling);
        co_return;
    }
    handling.step = _operationStep("clearPrinterRole", kRoleChangeLimit);
    const bool cleared = co_await _withinTimeLimit(_printerService.clearPrinterRole(*role), kRoleChangeLimit);
    handling.step = QStringLiteral("PrintBridge._notifyPrinterRoleUpdated");
    // No printer is passed, so the page always receives printer null for a cleared role.
    co_await _notifyPrinterRoleUpdated(roleName(*role), cleared);
}

Task<> PrintBridgeDispatcher::_printTicket(Json payload, Handling &handling)
{
    // Only printTicket checks its payload. Kitchen and accepted-order printing hand the whole
    // message, action member included, to the printer service.
    std::optional<Json> order = memberObject(payload, "order");
    if (!order) {
        co_await _answerPrintStatus(false, handling);
        co_return;
    }
    co_await _answerStatusWithin("printOrderTicket", kPrintLimit,
                                 [&] { return _printerService.printOrderTicket(std::move(*order)); }, handling);
}

Task<> PrintBridgeDispatcher::_printKitchenTicket(Json payload, Handling &handling)
{
    co_await _answerStatusWithin("printKitchenTicket", kPrintLimit,
                                 [&] { return _printerService.printKitchenTicket(std::move(payload)); }, handling);
}

Task<> PrintBridgeDispatcher::_printAcceptedOrder(Json payload, Handling &handling)
{
    co_await _answerStatusWithin("printAcceptedOrder", kPrintLimit,
                                 [&] { return _printerService.printAcceptedOrder(std::move(payload)); }, handling);
}

Task<> PrintBridgeDispatcher::_printLongTest(Json, Handling &handling)
{
    co_await _answerStatusWithin("printLongTest", kPrintLimit, [&] { return _printerService.printLongTest(); }, handling);
}

Task<> PrintBridgeDispatcher::_ping(Json, Handling &)
{
    // A ping only logs; the page gets no answer.
    _log(QStringLiteral("PrintBridge ping received."));
    co_return;
}

Task<> PrintBridgeDispatcher::_getPrinterStatus(Json payload, Handling &handling)
{
    std::optional<Json> printer = memberObject(payload, "printer");
    const std::optional<PrinterRole> role = roleFromName(memberText(payload, "role"));
    // Either a printer or a role is enough, and the service receives both as given.
    if (!printer && !role) {
        co_await _answerPrintStatus(false, handling);
        co_return;
    }
    handling.step = _operationStep("printerStatus", kStatusLimit);
    // withTimeLimit is called directly because the result is an optional report, not the bool that
    // _withinTimeLimit accepts.
    auto timedOut = std::make_exception_ptr(ZorviError(QStringLiteral("timed out after ") + secondsText(kStatusLimit)));
    Task<std::optional<PrinterConditionReport>> asking = _printerService.printerStatus(role, std::move(printer));
    const std::optional<PrinterConditionReport> report = co_await withTimeLimit(_clock, std::move(asking), kStatusLimit, timedOut);
    handling.step = QStringLiteral("PrintBridge._notifyPrinterStatusReceived");
    // An empty report is answered with null on the status callback. A failed or timed-out request
    // reaches the page as a false print status instead.
    Json answer = report ? report->toJson() : Json(nullptr);
    co_await _notifyPrinterStatusReceived(std::move(answer));
}

Task<> PrintBridgeDispatcher::_openCashDrawer(Json payload, Handling &handling)
{
    const std::optional<QString> roleText = memberText(payload, "role");
    // The drawer hangs off the customer ticket printer unless the page says otherwise.
    const std::optional<PrinterRole> role = roleText ? roleFromName(roleText) : PrinterRole::ticket;
    // Only a role that is given but not recognized is refused; a missing or null role means the
    // ticket printer.
    if (!role) {
        co_await _answerPrintStatus(false, handling);
        co_return;
    }
    co_await _answerStatusWithin("openCashDrawer", kDrawerLimit, [&] { return _printerService.openCashDrawer(*role); },
                                 handling);
}

} // namespace zorvi
