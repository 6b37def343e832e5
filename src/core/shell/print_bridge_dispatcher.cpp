#include "core/shell/print_bridge_dispatcher.h"

#include "core/async/time_limit.h"
#include "core/printer/printer_error.h"
#include "core/shell/js_bridge_codec.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorvi {

namespace {

// Orders are a few levels deep. Copying, encoding and destroying JSON recurse once per level,
// so a message nested without bound would overflow the stack instead of being refused.
constexpr int kMaxMessageDepth = 64;

const QString kBlockedOutsideDomainLine = QStringLiteral("PrintBridge blocked outside allowed Zorvi domain.");

QString seconds(Milliseconds limit)
{
    return QString::number(limit.count() / 1000.0) + QStringLiteral(" s");
}

std::optional<char16_t> hexCodeUnit(std::string_view text, std::size_t at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    char16_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return std::nullopt;
        value = char16_t(value * 16 + digit);
    }
    return value;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The page's JSON.stringify writes a lone surrogate (half an emoji cut off by a substring) as a
// \uXXXX escape, which JavaScript reads back but the JSON reader refuses, and with it the whole
// message. Each such escape becomes U+FFFD, as a lone surrogate posted unescaped does; everything
// else, malformed text included, is left as it is for the reader to judge.
std::string replaceLoneSurrogateEscapes(std::string_view text)
{
    constexpr std::string_view kReplacement = "\\ufffd";
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (!inString) {
            inString = c == '"';
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = false;
            out += c;
            ++i;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        const std::optional<char16_t> unit = text[i + 1] == 'u' ? hexCodeUnit(text, i + 2) : std::nullopt;
        if (!unit) {
            out.append(text, i, 2);
            i += 2;
            continue;
        }
        if (isHighSurrogate(*unit) && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') {
            const std::optional<char16_t> next = hexCodeUnit(text, i + 8);
            if (next && isLowSurrogate(*next)) {
                out.append(text, i, 12);
                i += 12;
                continue;
            }
        }
        if (isHighSurrogate(*unit) || isLowSurrogate(*unit))
            out += kReplacement;
        else
            out.append(text, i, 6);
        i += 6;
    }
    return out;
}

Json decodeMessage(const QString &message)
{
    return Json::parse(replaceLoneSurrogateEscapes(message.toStdString()), [](int depth, Json::parse_event_t, Json &) {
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
    auto timedOut = std::make_exception_ptr(ZorviError(QStringLiteral("timed out after ") + seconds(limit)));
    return withTimeLimit(_clock, std::move(operation), limit, std::move(timedOut));
}

Task<> PrintBridgeDispatcher::_handleBridgeMessage(QString message)
{
    if (!_isGateOpen()) {
        _log(kBlockedOutsideDomainLine);
        co_await _notifyPrintStatus(false);
        co_return;
    }

    Handling handling;
    std::exception_ptr failure;
    try {
        co_await _serveMessage(std::move(message), handling);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;

    const QString actionText = handling.action.value_or(QStringLiteral("null"));
    _log(QStringLiteral("PrintBridge Error (") + actionText + QStringLiteral("): ") + errorText(failure));
    _log(QStringLiteral("PrintBridge stack: #0 ") + handling.step
         + QStringLiteral(" <- #1 PrintBridge._handleBridgeMessage(") + actionText + u')');
    if (handling.action == QStringLiteral("connectPrinter"))
        co_await _notifyPrinterConnection(false);
    else
        co_await _notifyPrintStatus(false);
}

Task<> PrintBridgeDispatcher::_serveMessage(QString message, Handling &handling)
{
    _log(QStringLiteral("PrintBridge raw message: ") + message);

    handling.step = QStringLiteral("JSON decoding of the message");
    std::optional<Json> payload = _asStringDynamicMap(decodeMessage(message));
    if (!payload) {
        _log(QStringLiteral("PrintBridge received a non-map payload."));
        handling.step = QStringLiteral("PrintBridge._notifyPrintStatus");
        co_await _notifyPrintStatus(false);
        co_return;
    }

    handling.action = memberText(*payload, "action");
    _log(QStringLiteral("PrintBridge action: ") + handling.action.value_or(QStringLiteral("null")));
    co_await _runAction(std::move(*payload), handling);
}

Task<> PrintBridgeDispatcher::_runAction(Json payload, Handling &handling)
{
    const QString name = handling.action.value_or(QString());
    if (!handling.action) {
        // No action is an unknown action.
    } else if (name == u"getPrinters") {
        co_await _getPrinters(handling);
        co_return;
    } else if (name == u"getPrinterRoles") {
        co_await _getPrinterRoles(handling);
        co_return;
    } else if (name == u"testPrint") {
        co_await _testPrint(std::move(payload), handling);
        co_return;
    } else if (name == u"connectPrinter") {
        co_await _connectPrinter(std::move(payload), handling);
        co_return;
    } else if (name == u"setPrinterRole") {
        co_await _setPrinterRole(std::move(payload), handling);
        co_return;
    } else if (name == u"clearPrinterRole") {
        co_await _clearPrinterRole(std::move(payload), handling);
        co_return;
    } else if (name == u"printTicket") {
        co_await _printTicket(std::move(payload), handling);
        co_return;
    } else if (name == u"printKdsTicket") {
        handling.step = _operationStep("printKitchenTicket", kPrintLimit);
        const bool printed = co_await _withinTimeLimit(_printerService.printKitchenTicket(std::move(payload)), kPrintLimit);
        co_await _answerPrintStatus(printed, handling);
        co_return;
    } else if (name == u"printAcceptedOrder") {
        handling.step = _operationStep("printAcceptedOrder", kPrintLimit);
        const bool printed = co_await _withinTimeLimit(_printerService.printAcceptedOrder(std::move(payload)), kPrintLimit);
        co_await _answerPrintStatus(printed, handling);
        co_return;
    } else if (name == u"longTestPrint") {
        handling.step = _operationStep("printLongTest", kPrintLimit);
        const bool printed = co_await _withinTimeLimit(_printerService.printLongTest(), kPrintLimit);
        co_await _answerPrintStatus(printed, handling);
        co_return;
    } else if (name == u"__bridgePing") {
        _log(QStringLiteral("PrintBridge ping received."));
        co_return;
    }

    _log(QStringLiteral("PrintBridge received unknown action: ") + handling.action.value_or(QStringLiteral("null")));
    co_await _answerPrintStatus(false, handling);
}

QString PrintBridgeDispatcher::_operationStep(const char *operation, Milliseconds limit)
{
    return QStringLiteral("PrinterService.%1 (limit %2)").arg(QLatin1String(operation), seconds(limit));
}

Task<> PrintBridgeDispatcher::_answerPrintStatus(bool value, Handling &handling)
{
    handling.step = QStringLiteral("PrintBridge._notifyPrintStatus");
    co_await _notifyPrintStatus(value);
}

Task<> PrintBridgeDispatcher::_getPrinters(Handling &handling)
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

Task<> PrintBridgeDispatcher::_getPrinterRoles(Handling &handling)
{
    handling.step = QStringLiteral("PrinterService.getConfiguredPrinters");
    const ConfiguredPrinters roles = co_await _printerService.getConfiguredPrinters();
    handling.step = QStringLiteral("PrintBridge._notifyPrinterRoles");
    co_await _notifyPrinterRoles(roles.toJson());
}

Task<> PrintBridgeDispatcher::_testPrint(Json payload, Handling &handling)
{
    std::optional<Json> printer = memberObject(payload, "printer");
    if (!printer) {
        co_await _answerPrintStatus(false, handling);
        co_return;
    }
    handling.step = _operationStep("connectAndPrintTest", kTestPrintLimit);
    const bool printed = co_await _withinTimeLimit(_printerService.connectAndPrintTest(std::move(*printer)), kTestPrintLimit);
    co_await _answerPrintStatus(printed, handling);
}

Task<> PrintBridgeDispatcher::_connectPrinter(Json payload, Handling &handling)
{
    std::optional<Json> printer = memberObject(payload, "printer");
    if (!printer) {
        handling.step = QStringLiteral("PrintBridge._notifyPrinterConnection");
        co_await _notifyPrinterConnection(false);
        co_return;
    }
    const std::optional<PrinterRole> role = roleFromName(memberText(payload, "role"));
    handling.step = _operationStep("connectPrinter", kConnectLimit);
    const bool connected = co_await _withinTimeLimit(_printerService.connectPrinter(*printer, role), kConnectLimit);
    handling.step = QStringLiteral("PrintBridge._notifyPrinterConnection");
    co_await _notifyPrinterConnection(connected);
    if (!role)
        co_return;
    if (!connected)
        printer.reset();
    handling.step = QStringLiteral("PrintBridge._notifyPrinterRoleUpdated");
    co_await _notifyPrinterRoleUpdated(roleName(*role), connected, std::move(printer));
}

Task<> PrintBridgeDispatcher::_setPrinterRole(Json payload, Handling &handling)
{
    std::optional<Json> printer = memberObject(payload, "printer");
    const std::optional<PrinterRole> role = roleFromName(memberText(payload, "role"));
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
    co_await _notifyPrinterRoleUpdated(roleName(*role), cleared);
}

Task<> PrintBridgeDispatcher::_printTicket(Json payload, Handling &handling)
{
    std::optional<Json> order = memberObject(payload, "order");
    if (!order) {
        co_await _answerPrintStatus(false, handling);
        co_return;
    }
    handling.step = _operationStep("printOrderTicket", kPrintLimit);
    const bool printed = co_await _withinTimeLimit(_printerService.printOrderTicket(std::move(*order)), kPrintLimit);
    co_await _answerPrintStatus(printed, handling);
}

} // namespace zorvi
