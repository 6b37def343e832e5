#pragma once

// How the web view page asks the domain policy and hands the messages of its PrintBridge channel
// to the print bridge dispatcher. Tests give the page their own.

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/log/log_sink.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zorvi {

// The two address rules: top-level pages, and what may show outside the top-level frame in addition.
class WebShellAddressPolicy
{
public:
    virtual ~WebShellAddressPolicy() = default;
    virtual bool isAllowedTopLevel(const QUrl &url) const = 0;
    virtual bool isAllowedEmbedded(const QUrl &url) const = 0;
};

// What the page offers the dispatcher.
class WebShellPage
{
public:
    virtual ~WebShellPage() = default;
    // The address of the last page that started loading on an allowed address; none after a
    // refused top-level navigation.
    virtual std::optional<QUrl> lastAllowedUri() const = 0;
    // The address of the document the top-level frame shows now; empty while it shows none of
    // the web application.
    virtual QString currentUrl() const = 0;
    // Runs a script in the page; completes when the web view has taken it.
    virtual Task<> runJavaScript(const QString &script) = 0;
    // The printer banner's text ("Kitchen printer: out of paper"); empty hides it.
    virtual void showPrinterProblems(const QString &text) { Q_UNUSED(text); }
};

// Handles one text posted on the page's PrintBridge channel.
class BridgeMessageHandler
{
public:
    virtual ~BridgeMessageHandler() = default;
    virtual void handleBridgeMessage(const QString &text) = 0;
};

struct WebShellSeams {
    std::shared_ptr<const WebShellAddressPolicy> policy;
    std::function<std::unique_ptr<BridgeMessageHandler>(WebShellPage &page, LogSink &log)> makeBridgeHandler;
};

// The production wiring: the domain policy of the build, and a dispatcher driving the page's
// printer service over the process's printer transport and the application's preferences store.
WebShellSeams productionWebShellSeams(Clock &clock);

} // namespace zorvi
