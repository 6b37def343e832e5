/*
 * Supplies WebShellSeams with an address policy and a factory for bridge handlers. Before it logs
 * a message, each handler checks the page's last allowed address again against the same top-level
 * rule.
 */
#include "features/shell/web_shell_seams.h"

namespace zorvi {

namespace {

class StandInPolicy final : public WebShellAddressPolicy
{
public:
    bool isAllowedTopLevel(const QUrl &url) const override
    {
        if (!url.isValid())
            return false;
        const QString scheme = url.scheme().toLower();
        const QString host = url.host().toLower();
        // Local hosts also accept plain http; every other host needs https.
        if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1"))
            return scheme == QLatin1String("http") || scheme == QLatin1String("https");
        if (scheme != QLatin1String("https"))
            return false;
        const QString domain = QStringLiteral(ZORVI_SERVICE_DOMAIN).toLower();
        // The dot and the length check accept only real subdomains: for a domain d, "a.d" passes,
        // while "xd" and ".d" fail.
        return host == domain || (host.size() > domain.size() + 1 && host.endsWith(QLatin1Char('.') + domain));
    }

    bool isAllowedEmbedded(const QUrl &url) const override
    {
        // Frames may show only about:blank and about:srcdoc beyond what the top-level rule allows.
        if (url.scheme().toLower() == QLatin1String("about"))
            return url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc");
        return false;
    }
};

class LoggingHandler final : public BridgeMessageHandler
{
public:
    LoggingHandler(BridgePage &page, LogSink &log) : m_page(page), m_log(log) {}

    void handleBridgeMessage(const QString &text) override
    {
        const auto last = m_page.lastAllowedUri();
        // After a refused navigation there is no last address, so messages are blocked and not
        // logged.
        if (!last || !StandInPolicy().isAllowedTopLevel(*last)) {
            m_log.write(QStringLiteral("PrintBridge blocked outside allowed Zorvi domain."));
            return;
        }
        m_log.write(QStringLiteral("PrintBridge raw message: ") + text);
        if (text == QLatin1String("{\"action\":\"__bridgePing\"}"))
            m_log.write(QStringLiteral("PrintBridge ping received."));
    }

private:
    BridgePage &m_page;
    LogSink &m_log;
};

} // namespace

WebShellSeams temporaryWebShellSeams()
{
    WebShellSeams seams;
    seams.policy = std::make_shared<StandInPolicy>();
    seams.makeBridgeHandler = [](BridgePage &page, LogSink &log) -> std::unique_ptr<BridgeMessageHandler> {
        return std::make_unique<LoggingHandler>(page, log);
    };
    return seams;
}

} // namespace zorvi
