/*
 * Wires the web shell for production with two pieces. The first is an address policy that builds
 * the build's default domain policy for each check and tests the URL's fully encoded text. The
 * second is a factory that gives each page a PrintBridgeHandler. The handler owns a printer
 * service and a dispatcher: before each bridge message it tells the dispatcher the page's last
 * allowed address, and the dispatcher's scripts and URL queries run through the page. Printer
 * condition reports pass through a banner, which decides when the page's banner text is replaced.
 */
#include "app/pages/web_shell_seams.h"

#include "core/printer/printer_service.h"
#include "core/shell/print_bridge_dispatcher.h"
#include "core/shell/printer_banner.h"
#include "core/shell/uri.h"
#include "core/shell/zorvi_domain_policy.h"
#include "platform/json_file_store.h"
#include "platform/process_transport.h"

namespace zorvi {

namespace {

// The fully encoded form is what both the domain policy and Uri::tryParse see, so the two read the
// same text.
QString policyText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

class BuildDomainPolicy final : public WebShellAddressPolicy
{
public:
    bool isAllowedTopLevel(const QUrl &url) const override
    {
        return ZorviDomainPolicy::buildDefault().isAllowedUrl(policyText(url));
    }
    bool isAllowedEmbedded(const QUrl &url) const override
    {
        return ZorviDomainPolicy::buildDefault().isAllowedEmbeddedUrl(policyText(url));
    }
};

// Owns the page's printer service and its dispatcher; answers go back through the page.
class PrintBridgeHandler final : public BridgeMessageHandler, private BridgePage
{
public:
    // Members are built in declaration order, so the printer service exists before the dispatcher
    // that takes it, and the banner exists before the body registers the listener that uses it.
    PrintBridgeHandler(WebShellPage &page, Clock &clock, LogSink &log)
        : m_page(page),
          m_printerService(processPrinterTransport(), applicationPreferencesStoreProvider(log), clock, log),
          m_dispatcher(*this, m_printerService, clock, log)
    {
        m_printerService.addConditionListener([this](const PrinterConditionReport &report) {
            // The page receives the banner's text only when note returns true for the report.
            if (m_banner.note(report))
                m_page.showPrinterProblems(m_banner.text());
        });
    }

    void handleBridgeMessage(const QString &text) override
    {
        const std::optional<QUrl> last = m_page.lastAllowedUri();
        // A missing last address, or one that Uri::tryParse rejects, reaches the dispatcher as
        // none.
        m_dispatcher.setLastAllowedUri(last ? Uri::tryParse(policyText(*last)) : std::nullopt);
        // Each message is handled on its own; answers reach the page as operations complete.
        m_dispatcher._handleBridgeMessage(text);
    }

private:
    // The dispatcher was given this handler as its BridgePage; these overrides forward its script
    // runs and URL queries to the page.
    Task<> runJavaScript(QString script) override { return m_page.runJavaScript(script); }
    std::optional<QString> currentUrl() const override { return m_page.currentUrl(); }

    WebShellPage &m_page;
    PrinterService m_printerService;
    PrintBridgeDispatcher m_dispatcher;
    PrinterBanner m_banner;
};

} // namespace

WebShellSeams productionWebShellSeams(Clock &clock)
{
    WebShellSeams seams;
    seams.policy = std::make_shared<BuildDomainPolicy>();
    // The clock is captured by reference, so it must outlive the seams and every handler they
    // create.
    seams.makeBridgeHandler = [&clock](WebShellPage &page, LogSink &log) -> std::unique_ptr<BridgeMessageHandler> {
        return std::make_unique<PrintBridgeHandler>(page, clock, log);
    };
    return seams;
}

} // namespace zorvi
