#include "shell/print_bridge_dispatcher.h"

#include "async/future.h"
#include "printer/printer_error.h"
#include "shell/js_bridge_codec.h"

namespace zorvi {

namespace {

// Orders are a few levels deep. Copying, encoding and destroying JSON recurse once per level,
// so a message nested without bound would overflow the stack instead of being refused.
constexpr int kMaxMessageDepth = 64;

QString seconds(Milliseconds limit)
{
    return QString::number(limit.count() / 1000.0) + QStringLiteral(" s");
}

Json decodeMessage(const QString &message)
{
    return Json::parse(message.toStdString(), [](int depth, Json::parse_event_t, Json &) {
        if (depth > kMaxMessageDepth)
            throw ZorviError(QStringLiteral("message nested deeper than %1 levels").arg(kMaxMessageDepth));
        return true;
    });
}

// The text form of a member: null and a missing member give none.
std::optional<QString> memberText(const Json &message, const char *key)
{
    const auto it = message.find(key);
    if (it == message.end() || it->is_null())
        return std::nullopt;
    return jsonValueText(*it);
}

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
}

bool PrintBridgeDispatcher::_isGateOpen() const
{
    if (!_lastAllowedUri || !_policy.isAllowedUri(*_lastAllowedUri))
        return false;
    const std::optional<QString> current = _page.currentUrl();
    return !current || _policy.isAllowedUrl(*current);
}

std::optional<Json> PrintBridgeDispatcher::_asStringDynamicMap(const Json &value)
{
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
    Json update = Json::object();
    update["role"] = role.toStdString();
    update["success"] = success;
    update["printer"] = printer ? std::move(*printer) : Json(nullptr);
    return _runCallback(QStringLiteral("onPrinterRoleUpdated"), std::move(update));
}

Task<bool> PrintBridgeDispatcher::_withinTimeLimit(Task<bool> operation, Milliseconds limit)
{
    Future<bool> outcome;
    [](Task<bool> operation, Future<bool> outcome) -> Task<> {
        try {
            outcome.setValue(co_await std::move(operation));
        } catch (...) {
            outcome.setError(std::current_exception());
        }
    }(std::move(operation), outcome);
    [](Clock &clock, Milliseconds limit, Future<bool> outcome) -> Task<> {
        co_await clock.delay(limit);
        outcome.setError(std::make_exception_ptr(ZorviError(QStringLiteral("timed out after ") + seconds(limit))));
    }(_clock, limit, outcome);
    co_return co_await outcome;
}

Task<> PrintBridgeDispatcher::_handleBridgeMessage(QString message)
{
    if (!_isGateOpen()) {
        _log(QStringLiteral("PrintBridge blocked outside allowed Zorvi domain."));
        co_await _notifyPrintStatus(false);
        co_return;
    }

    std::optional<QString> action;
    QString actionText = QStringLiteral("null");
    // The step under way, named in the trace line of a failure.
    QString step = QStringLiteral("PrintBridge._handleBridgeMessage");
    std::exception_ptr failure;
    try {
        _log(QStringLiteral("PrintBridge raw message: ") + message);

        step = QStringLiteral("JSON decoding of the message");
        std::optional<Json> copied = _asStringDynamicMap(decodeMessage(message));
        if (!copied) {
            _log(QStringLiteral("PrintBridge received a non-map payload."));
            step = QStringLiteral("PrintBridge._notifyPrintStatus");
            co_await _notifyPrintStatus(false);
            co_return;
        }
        const Json payload = std::move(*copied);

        action = memberText(payload, "action");
        if (action)
            actionText = *action;
        _log(QStringLiteral("PrintBridge action: ") + actionText);

        auto operation = [&step](const char *name, Milliseconds limit) {
            step = QStringLiteral("PrinterService.%1 (limit %2)").arg(QLatin1String(name), seconds(limit));
        };
        auto answering = [&step](const char *notifier) { step = QStringLiteral("PrintBridge.") + QLatin1String(notifier); };
        const QString name = action.value_or(QString());

        if (!action) {
            // Falls through to the unknown-action answer below.
        } else if (name == u"getPrinters") {
            step = QStringLiteral("PrinterService.discoverPrinters");
            const std::vector<PrinterData> printers = co_await _printerService.discoverPrinters();
            Json list = Json::array();
            for (const PrinterData &printer : printers)
                list.push_back(printer.toJson());
            answering("_runCallback(onLocalPrintersReceived)");
            co_await _runCallback(QStringLiteral("onLocalPrintersReceived"),
                                  Json(list.dump(-1, ' ', false, Json::error_handler_t::replace)));
            co_return;
        } else if (name == u"getPrinterRoles") {
            step = QStringLiteral("PrinterService.getConfiguredPrinters");
            const ConfiguredPrinters roles = co_await _printerService.getConfiguredPrinters();
            answering("_notifyPrinterRoles");
            co_await _notifyPrinterRoles(roles.toJson());
            co_return;
        } else if (name == u"testPrint") {
            const std::optional<Json> printer = memberObject(payload, "printer");
            if (!printer) {
                answering("_notifyPrintStatus");
                co_await _notifyPrintStatus(false);
                co_return;
            }
            operation("connectAndPrintTest", kTestPrintLimit);
            const bool printed = co_await _withinTimeLimit(_printerService.connectAndPrintTest(*printer), kTestPrintLimit);
            answering("_notifyPrintStatus");
            co_await _notifyPrintStatus(printed);
            co_return;
        } else if (name == u"connectPrinter") {
            const std::optional<Json> printer = memberObject(payload, "printer");
            if (!printer) {
                answering("_notifyPrinterConnection");
                co_await _notifyPrinterConnection(false);
                co_return;
            }
            const std::optional<PrinterRole> role = PrinterRoleX::fromValue(memberText(payload, "role"));
            operation("connectPrinter", kConnectLimit);
            const bool connected = co_await _withinTimeLimit(_printerService.connectPrinter(*printer, role), kConnectLimit);
            answering("_notifyPrinterConnection");
            co_await _notifyPrinterConnection(connected);
            if (role) {
                answering("_notifyPrinterRoleUpdated");
                co_await _notifyPrinterRoleUpdated(PrinterRoleX::value(*role), connected,
                                                   connected ? printer : std::nullopt);
            }
            co_return;
        } else if (name == u"setPrinterRole") {
            const std::optional<Json> printer = memberObject(payload, "printer");
            const std::optional<PrinterRole> role = PrinterRoleX::fromValue(memberText(payload, "role"));
            if (!printer || !role) {
                answering("_notifyPrintStatus");
                co_await _notifyPrintStatus(false);
                co_return;
            }
            operation("assignPrinterRole", kRoleChangeLimit);
            const bool assigned = co_await _withinTimeLimit(_printerService.assignPrinterRole(*role, *printer), kRoleChangeLimit);
            answering("_notifyPrinterRoleUpdated");
            co_await _notifyPrinterRoleUpdated(PrinterRoleX::value(*role), assigned, assigned ? printer : std::nullopt);
            co_return;
        } else if (name == u"clearPrinterRole") {
            const std::optional<PrinterRole> role = PrinterRoleX::fromValue(memberText(payload, "role"));
            if (!role) {
                answering("_notifyPrintStatus");
                co_await _notifyPrintStatus(false);
                co_return;
            }
            operation("clearPrinterRole", kRoleChangeLimit);
            const bool cleared = co_await _withinTimeLimit(_printerService.clearPrinterRole(*role), kRoleChangeLimit);
            answering("_notifyPrinterRoleUpdated");
            co_await _notifyPrinterRoleUpdated(PrinterRoleX::value(*role), cleared);
            co_return;
        } else if (name == u"printTicket") {
            const std::optional<Json> order = memberObject(payload, "order");
            if (!order) {
                answering("_notifyPrintStatus");
                co_await _notifyPrintStatus(false);
                co_return;
            }
            operation("printOrderTicket", kPrintLimit);
            const bool printed = co_await _withinTimeLimit(_printerService.printOrderTicket(*order), kPrintLimit);
            answering("_notifyPrintStatus");
            co_await _notifyPrintStatus(printed);
            co_return;
        } else if (name == u"printKdsTicket") {
            operation("printKitchenTicket", kPrintLimit);
            const bool printed = co_await _withinTimeLimit(_printerService.printKitchenTicket(payload), kPrintLimit);
            answering("_notifyPrintStatus");
            co_await _notifyPrintStatus(printed);
            co_return;
        } else if (name == u"printAcceptedOrder") {
            operation("printAcceptedOrder", kPrintLimit);
            const bool printed = co_await _withinTimeLimit(_printerService.printAcceptedOrder(payload), kPrintLimit);
            answering("_notifyPrintStatus");
            co_await _notifyPrintStatus(printed);
            co_return;
        } else if (name == u"longTestPrint") {
            operation("printLongTest", kPrintLimit);
            const bool printed = co_await _withinTimeLimit(_printerService.printLongTest(), kPrintLimit);
            answering("_notifyPrintStatus");
            co_await _notifyPrintStatus(printed);
            co_return;
        } else if (name == u"__bridgePing") {
            _log(QStringLiteral("PrintBridge ping received."));
            co_return;
        }

        _log(QStringLiteral("PrintBridge received unknown action: ") + actionText);
        answering("_notifyPrintStatus");
        co_await _notifyPrintStatus(false);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    _log(QStringLiteral("PrintBridge Error (") + actionText + QStringLiteral("): ") + errorText(failure));
    _log(QStringLiteral("PrintBridge stack: #0 ") + step + QStringLiteral(" <- #1 PrintBridge._handleBridgeMessage(")
         + actionText + u')');
    if (action && *action == u"connectPrinter")
        co_await _notifyPrinterConnection(false);
    else
        co_await _notifyPrintStatus(false);
}

} // namespace zorvi
