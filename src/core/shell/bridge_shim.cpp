/*
 * Holds the two page scripts and the installer that runs them through a caller-supplied script
 * runner. Every coroutine receives the installer's Context as a shared_ptr copy, so a run still
 * suspended after the installer is destroyed keeps that state alive and can see its disposed flag.
 * A page load goes through setUpAfterPageFinished: one install-then-ping run, plus a keep-alive
 * Schedule whose loop re-runs install once per period until kReinstallTicks ticks have counted or
 * it is cancelled. Failures of the runs started by setUpAfterPageFinished are logged as two lines
 * instead of being raised.
 */
#include "core/shell/bridge_shim.h"

#include "core/async/attempt.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace zorvi {

const QString &bridgeShimScript()
{
    // Built once on first call and returned by reference. Each bridge method serializes its
    // payload (strings pass through, anything else goes through JSON.stringify) and returns
    // whether window.PrintBridge offered postMessage. callHandler maps handler-style calls onto
    // the same actions; an unknown name with a second argument becomes that object plus an action
    // field, e.g. ('reprint', {id: 7}) posts {"action":"reprint","id":7}, while an unknown name
    // alone is posted as the bare string. The aliases use a getter with an ignoring setter, so a
    // page assigning its own object to those names still reads this bridge back.
    static const QString script = QStringLiteral(R"JS((function () {
  var serialize = function (payload) {
    return typeof payload === 'string' ? payload : JSON.stringify(payload);
  };
  var normalizePayload = function (first, second) {
    if (typeof first === 'string' && second !== undefined) {
      return Object.assign({ action: first }, second);
    }
    return first;
  };
  var postToOssel = function (payload) {
    var channel = window.PrintBridge;
    if (channel && typeof channel.postMessage === 'function') {
      channel.postMessage(serialize(payload));
      return true;
    }
    return false;
  };
  var statusQuestion = function (target) {
    return target !== null && typeof target === 'object'
      ? { action: 'getPrinterStatus', printer: target }
      : { action: 'getPrinterStatus', role: target };
  };
  var bridge = {
    postMessage: function (payload) { return postToOssel(payload); },
    send: function (payload) { return postToOssel(payload); },
    emit: function (payload) { return postToOssel(payload); },
    dispatch: function (payload) { return postToOssel(payload); },
    printTicket: function (order) {
      return postToOssel({ action: 'printTicket', order: order });
    },
    printKdsTicket: function (payload) {
      return postToOssel(Object.assign({ action: 'printKdsTicket' }, payload));
    },
    printAcceptedOrder: function (payload) {
      return postToOssel(Object.assign({ action: 'printAcceptedOrder' }, payload));
    },
    connectPrinter: function (printer) {
      return postToOssel({ action: 'connectPrinter', printer: printer });
    },
    setPrinterRole: function (role, printer) {
      return postToOssel({ action: 'setPrinterRole', role: role, printer: printer });
    },
    clearPrinterRole: function (role) {
      return postToOssel({ action: 'clearPrinterRole', role: role });
    },
    getPrinterRoles: function () { return postToOssel({ action: 'getPrinterRoles' }); },
    getPrinters: function () { return postToOssel({ action: 'getPrinters' }); },
    testPrint: function (printer) {
      return postToOssel({ action: 'testPrint', printer: printer });
    },
    longTestPrint: function () { return postToOssel({ action: 'longTestPrint' }); },
    getPrinterStatus: function (target) { return postToOssel(statusQuestion(target)); },
    openCashDrawer: function (role) {
      return postToOssel({ action: 'openCashDrawer', role: role });
    },
    callHandler: function (name) {
      var a1 = arguments[1];
      var a2 = arguments[2];
      if (name === 'PrintBridge' && a1 !== undefined) return postToOssel(a1);
      switch (name) {
        case 'printTicket': return postToOssel({ action: 'printTicket', order: a1 });
        case 'connectPrinter': return postToOssel({ action: 'connectPrinter', printer: a1 });
        case 'setPrinterRole':
          return postToOssel({ action: 'setPrinterRole', role: a1, printer: a2 });
        case 'clearPrinterRole': return postToOssel({ action: 'clearPrinterRole', role: a1 });
        case 'getPrinterRoles': return postToOssel({ action: 'getPrinterRoles' });
        case 'getPrinters': return postToOssel({ action: 'getPrinters' });
        case 'testPrint': return postToOssel({ action: 'testPrint', printer: a1 });
        case 'printKdsTicket':
          return postToOssel(Object.assign({ action: 'printKdsTicket' }, a1));
        case 'printAcceptedOrder':
          return postToOssel(Object.assign({ action: 'printAcceptedOrder' }, a1));
        case 'longTestPrint': return postToOssel({ action: 'longTestPrint' });
        case 'getPrinterStatus': return postToOssel(statusQuestion(a1));
        case 'openCashDrawer': return postToOssel({ action: 'openCashDrawer', role: a1 });
        default: return postToOssel(normalizePayload(name, a1));
      }
    }
  };
  var installAlias = function (name) {
    Object.defineProperty(window, name, {
      configurable: true,
      enumerable: false,
      get: function () { return bridge; },
      set: function (ignored) {}
    });
  };
  window.__zorviOsselBridge = bridge;
  ['zorviNativeBridge', 'NativePrintBridge', 'OsselPrintBridge', 'nativeBridge', 'androidBridge',
   'AndroidBridge', 'appBridge', 'printerBridge', 'osselBridge'].forEach(installAlias);
  installAlias('Android');
  if (!window.webkit) window.webkit = {};
  if (!window.webkit.messageHandlers) window.webkit.messageHandlers = {};
  window.webkit.messageHandlers.PrintBridge = bridge;
  window.webkit.messageHandlers.printBridge = bridge;
  window.webkit.messageHandlers.osselBridge = bridge;
  window.webkit.messageHandlers.nativeBridge = bridge;
  window.ReactNativeWebView = bridge;
  window.ossel_inappwebview = bridge;
  window.printTicket = bridge.printTicket;
  window.printKdsTicket = bridge.printKdsTicket;
  window.printAcceptedOrder = bridge.printAcceptedOrder;
  window.connectPrinter = bridge.connectPrinter;
  window.setPrinterRole = bridge.setPrinterRole;
  window.clearPrinterRole = bridge.clearPrinterRole;
  window.getPrinterRoles = bridge.getPrinterRoles;
  window.getPrinters = bridge.getPrinters;
  window.testPrint = bridge.testPrint;
  window.longTestPrint = bridge.longTestPrint;
  window.getPrinterStatus = bridge.getPrinterStatus;
  window.openCashDrawer = bridge.openCashDrawer;
  window.dispatchEvent(new CustomEvent('zorvi:ossel-bridge-ready'));
})();
)JS");
    return script;
}

const QString &bridgePingScript()
{
    // Posts nothing when the page has no PrintBridge channel or it lacks postMessage, and raises
    // no error in that case either.
    static const QString script = QStringLiteral(R"JS((function () {
  var channel = window.PrintBridge;
  if (channel && typeof channel.postMessage === 'function') {
    channel.postMessage(JSON.stringify({ action: '__bridgePing' }));
  }
})();
)JS");
    return script;
}

namespace {

// The text of an error, and a second line saying what was thrown: C++ exceptions carry no stack.
struct ErrorReport {
    QString message;
    // Both branches of describeError produce '#0 thrown as' plus a type name, e.g. '#0 thrown as
    // std::runtime_error'.
    QString trace;
};

ErrorReport describeError(std::exception_ptr error)
{
    // __cxa_demangle allocates the readable name; status 0 means success, otherwise the mangled
    // name from type_info is used as is. free accepts the null returned on failure.
    auto typeName = [](const std::type_info &type) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
        QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type.name());
        std::free(demangled);
        return name;
    };
    // Rethrowing is the only way to look inside an exception_ptr. A std::exception gives its
    // what() text and, through typeid on the reference, its dynamic type; anything else is
    // reported as 'unknown error' with the type the C++ ABI records for the exception being
    // handled.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return {QString::fromUtf8(e.what()), QStringLiteral("#0 thrown as %1").arg(typeName(typeid(e)))};
    } catch (...) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        return {QStringLiteral("unknown error"),
                QStringLiteral("#0 thrown as %1").arg(type ? typeName(*type) : QStringLiteral("unknown"))};
    }
}

// A failure as two log lines: what went wrong under `heading`, then what was thrown.
void logFailure(LogSink &log, const QString &heading, std::exception_ptr failure)
{
    // Example: heading 'PrintBridge setup error: ' and a std::runtime_error("timeout") give
    // 'PrintBridge setup error: timeout', then '#0 thrown as std::runtime_error'.
    const ErrorReport report = describeError(failure);
    log.write(heading + report.message);
    log.write(report.trace);
}

} // namespace

// Clock and LogSink are kept as plain pointers in the shared Context, so they must stay valid for
// as long as any run holding that Context can resume.
BridgeShimInstaller::BridgeShimInstaller(ScriptRunner runScript, Clock &clock, LogSink &log)
    : m_context(std::make_shared<Context>(Context{std::move(runScript), &clock, &log}))
{
}

BridgeShimInstaller::~BridgeShimInstaller()
{
    // The flag is set first, so install and ping runs that have not yet reached their script see
    // it and return; cancelReinstall then stops the keep-alive loop at its next check.
    m_context->disposed = true;
    cancelReinstall();
}

Task<> BridgeShimInstaller::installBridgeShim()
{
    // Unlike the runs started by setUp and tick, errors from these tasks reach the caller.
    return install(m_context);
}

Task<> BridgeShimInstaller::pingBridge()
{
    return ping(m_context);
}

Task<> BridgeShimInstaller::install(std::shared_ptr<Context> context)
{
    // Checked only on entry; a run already awaiting its script still writes its log line when it
    // resumes.
    if (context->disposed)
        co_return;
    co_await context->runScript(bridgeShimScript());
    context->log->write(QStringLiteral("PrintBridge shim installed."));
}

Task<> BridgeShimInstaller::ping(std::shared_ptr<Context> context)
{
    if (context->disposed)
        co_return;
    co_await context->runScript(bridgePingScript());
    context->log->write(QStringLiteral("PrintBridge ping sent."));
}

Task<> BridgeShimInstaller::setUp(std::shared_ptr<Context> context)
{
    // attempt turns an exception from either step into a Failure value, so the error is logged
    // here; setUpAfterPageFinished does not await this task and receives nothing.
    if (const Failure failure = co_await attempt(installThenPing(context)))
        logFailure(*context->log, QStringLiteral("PrintBridge setup error: "), failure.exception);
}

Task<> BridgeShimInstaller::installThenPing(std::shared_ptr<Context> context)
{
    // A failed install throws out of this coroutine, so the ping is skipped.
    co_await install(context);
    co_await ping(context);
}

void BridgeShimInstaller::setUpAfterPageFinished()
{
    setUp(m_context);
    scheduleBridgeReinstall();
}

void BridgeShimInstaller::scheduleBridgeReinstall()
{
    // Marking the previous Schedule, which the old loop still holds, makes that loop stop at its
    // next check; the new loop counts its own ticks from zero.
    cancelReinstall();
    m_reinstallTimer = std::make_shared<Schedule>();
    runSchedule(m_context, m_reinstallTimer);
}

void BridgeShimInstaller::cancelReinstall()
{
    // Only the flag reaches a loop already waiting in delay, which breaks when the delay ends.
    // Dropping the pointer makes hasRunningReinstallTimer false at once.
    if (m_reinstallTimer)
        m_reinstallTimer->cancelled = true;
    m_reinstallTimer.reset();
}

bool BridgeShimInstaller::hasRunningReinstallTimer() const
{
    // False before any schedule, after cancelReinstall, and once the last tick has set cancelled,
    // even while the pointer is still held.
    return m_reinstallTimer && !m_reinstallTimer->cancelled;
}

Task<> BridgeShimInstaller::runSchedule(std::shared_ptr<Context> context, std::shared_ptr<Schedule> schedule)
{
    // A periodic timer: ticks start on time whether or not the previous installation has finished.
    while (!schedule->cancelled) {
        // Cancellation is checked again after the wait because cancelReinstall or the last tick
        // may have set it while this loop slept.
        co_await context->clock->delay(kReinstallPeriod);
        if (schedule->cancelled)
            break;
        // Every tick shares this Schedule, so its counter and its cancellation reach this loop.
        tick(context, schedule);
    }
}

Task<> BridgeShimInstaller::tick(std::shared_ptr<Context> context, std::shared_ptr<Schedule> schedule)
{
    // Counted on entry. With a one-second period, ticks start about 1 s to 5 s after scheduling;
    // the one that counts 5 cancels the schedule once its install returns or fails, and the loop
    // breaks at its next check.
    ++schedule->ticks;
    // A failed install is logged and still counts, so a page that keeps rejecting the shim stops
    // being retried after kReinstallTicks ticks.
    if (const Failure failure = co_await attempt(install(context)))
        logFailure(*context->log, QStringLiteral("PrintBridge reinstall error: "), failure.exception);
    if (schedule->ticks >= kReinstallTicks)
        schedule->cancelled = true;
}

} // namespace zorvi
