#pragma once

// TEMPORARY. How the web view page asks the domain policy and hands messages to the print bridge
// dispatcher, until ZorviDomainPolicy and the dispatcher are wired in. Keep this small: it goes away.

#include "async/task.h"
#include "log/log_sink.h"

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
class BridgePage
{
public:
    virtual ~BridgePage() = default;
    // The address of the last page that started loading on an allowed address; none after a
    // refused top-level navigation.
    virtual std::optional<QUrl> lastAllowedUri() const = 0;
    // Runs a script in the page; completes when the web view has taken it.
    virtual Task<> runJavaScript(const QString &script) = 0;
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
    std::function<std::unique_ptr<BridgeMessageHandler>(BridgePage &page, LogSink &log)> makeBridgeHandler;
};

// Stand-ins: https on the service domain and its subdomains, and http(s) on localhost/127.0.0.1;
// the handler only logs what arrives.
WebShellSeams temporaryWebShellSeams();

} // namespace zorvi
