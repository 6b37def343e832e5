/*
 * Finds network receipt printers from two sources that report into one shared ScanSink: a DNS-SD
 * browse on Avahi's threaded poll, and a single listing of the print server's queues on a worker
 * pool. Avahi's callbacks post each find and error to the event loop's thread, and the listing
 * reports once its blocking call returns. NetworkScan owns the browse; cancelling or destroying it
 * marks the sink stopped and joins Avahi's thread. Only printers on the configured printer port
 * are reported, and a printer seen by both sources is reported by each.
 */
#include "platform/network_discovery.h"

#include "core/async/post.h"
#include "core/printer/printer_error.h"
#include "platform/blocking_call.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <memory>

namespace zorvi {

namespace {

// What the scan shares with work that finishes later: the Avahi thread's posted reports and a
// print server listing on its way. Touched only on the event loop's thread.
struct ScanSink {
    bool stopped = false;
    DiscoveryHandlers handlers;

    // Each posted report holds the sink, so the sink outlives the scan; once stopped is set, those
    // late reports are dropped here.
    void device(FoundPrinter printer)
    {
        if (!stopped)
            handlers.onDevice(printer);
    }
    void error(const QString &text)
    {
        if (!stopped)
            handlers.onError(text);
    }
};

// A DNS-SD browse on Avahi's own thread. Its callbacks run there and hand every result to the
// event loop's thread.
class AvahiBrowse
{
public:
    AvahiBrowse(std::shared_ptr<ScanSink> sink, int printerPort) : m_sink(std::move(sink)), m_printerPort(printerPort) {}

    ~AvahiBrowse() { stop(); }

    // When browsing cannot start (no daemon, say) the reason goes to the scan as its error.
    void start()
    {
        // Each step returns at its first failure, leaving whatever it created for stop(), which
        // frees every non-null handle.
        m_poll = avahi_threaded_poll_new();
        if (!m_poll) {
            postError(QStringLiteral("DNS-SD browsing could not start"));
            return;
        }
        int error = 0;
        // The state callback can run from inside avahi_client_new, before m_client is set, so
        // onClient reads only its own client argument.
        m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AvahiClientFlags(0), &AvahiBrowse::onClient, this, &error);
        if (!m_client) {
            postError(QStringLiteral("DNS-SD browsing is not available: ") + QString::fromUtf8(avahi_strerror(error)));
            return;
        }
        m_browser = avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, NetworkDiscovery::kServiceType,
                                              nullptr, AvahiLookupFlags(0), &AvahiBrowse::onBrowse, this);
        if (!m_browser) {
            postError(QStringLiteral("DNS-SD browsing failed: ")
                      + QString::fromUtf8(avahi_strerror(avahi_client_errno(m_client))));
            return;
        }
        // Only a started thread marks the browse running; stop() stops the poll only in that case.
        if (avahi_threaded_poll_start(m_poll) < 0)
            postError(QStringLiteral("DNS-SD browsing could not start its thread"));
        else
            m_running = true;
    }

    // Joins Avahi's thread; no callback runs afterwards.
    void stop()
    {
        // Stopping the poll joins its thread first, so freeing the client afterwards cannot
        // overlap a callback.
        if (m_running)
            avahi_threaded_poll_stop(m_poll);
        m_running = false;
        if (m_client)
            avahi_client_free(m_client); // frees the browser and the resolvers with it
        m_client = nullptr;
        m_browser = nullptr;
        if (m_poll)
            avahi_threaded_poll_free(m_poll);
        m_poll = nullptr;
    }

private:
    void postError(const QString &text)
    {
        // The sink is copied into the posted call and survives until the event loop runs it.
        postToEventLoop([sink = m_sink, text] { sink->error(text); });
    }

    static void onClient(AvahiClient *client, AvahiClientState state, void *self)
    {
        // Only a failed client is reported; the other states need nothing here.
        if (state == AVAHI_CLIENT_FAILURE)
            static_cast<AvahiBrowse *>(self)->postError(QStringLiteral("DNS-SD daemon connection lost: ")
                                                         + QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
    }

    static void onBrowse(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                         const char *name, const char *type, const char *domain, AvahiLookupResultFlags, void *self)
    {
        auto *that = static_cast<AvahiBrowse *>(self);
        AvahiClient *client = avahi_service_browser_get_client(browser);
        if (event == AVAHI_BROWSER_FAILURE) {
            that->postError(QStringLiteral("DNS-SD browsing failed: ") + QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
            return;
        }
        // Removals and end-of-listing events are ignored: a scan only ever adds printers.
        if (event != AVAHI_BROWSER_NEW)
            return;
        // The printer is reached over IPv4: the address a connect can use without an interface scope.
        if (!avahi_service_resolver_new(client, interface, protocol, name, type, domain, AVAHI_PROTO_INET, AvahiLookupFlags(0),
                                        &AvahiBrowse::onResolve, self)) {
            // A resolver that cannot be created loses only this service; browsing goes on.
            that->postError(QStringLiteral("DNS-SD could not look up \"%1\": %2")
                                .arg(QString::fromUtf8(name), QString::fromUtf8(avahi_strerror(avahi_client_errno(client)))));
        }
    }

    static void onResolve(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                          const char *name, const char *, const char *, const char *, const AvahiAddress *address,
                          uint16_t port, AvahiStringList *, AvahiLookupResultFlags, void *self)
    {
        // A service that vanished again, or has no IPv4 address, is simply not listed.
        if (event == AVAHI_RESOLVER_FOUND && address && port == static_cast<AvahiBrowse *>(self)->m_printerPort) {
            // Zero-filled and sized by Avahi for the longest address text.
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            FoundPrinter printer{QString::fromUtf8(name), QString::fromLatin1(text), {}, {}};
            postToEventLoop([sink = static_cast<AvahiBrowse *>(self)->m_sink, printer] { sink->device(printer); });
        }
        // Freed on every event, found or failed, since each resolver exists for one answer.
        avahi_service_resolver_free(resolver);
    }

    std::shared_ptr<ScanSink> m_sink;
    const int m_printerPort;
    AvahiThreadedPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    AvahiServiceBrowser *m_browser = nullptr;
    bool m_running = false;
};

class NetworkScan final : public DiscoveryScan
{
public:
    NetworkScan(std::shared_ptr<ScanSink> sink, std::unique_ptr<AvahiBrowse> browse)
        : m_sink(std::move(sink)), m_browse(std::move(browse))
    {
    }
    ~NetworkScan() override { stop(); }

    Task<> cancel() override
    {
        // Finishes at once; afterwards no report reaches the handlers, not even ones already
        // posted.
        stop();
        co_return;
    }

private:
    void stop()
    {
        // Set before joining Avahi's thread, so reports posted meanwhile are dropped when the
        // event loop runs them.
        m_sink->stopped = true;
        if (m_browse)
            m_browse->stop();
    }

    std::shared_ptr<ScanSink> m_sink;
    std::unique_ptr<AvahiBrowse> m_browse;
};

Task<> listSocketQueues(std::shared_ptr<ScanSink> sink, CupsPrinters printers, QThreadPool *pool, Milliseconds limit,
                        int printerPort)
{
    std::vector<CupsPrinters::Queue> queues;
    try {
        // Named rather than temporary: the compiler mishandles temporaries of an awaited expression.
        std::function<std::vector<CupsPrinters::Queue>()> work = [printers] { return printers.queues(); };
        QString timeoutText = QStringLiteral("print server time-out");
        queues = co_await runBlocking<std::vector<CupsPrinters::Queue>>(*pool, std::move(work), limit, std::move(timeoutText));
    } catch (...) {
        // An unreachable print server is reported by the USB scan, which lists all its queues.
        co_return;
    }
    for (const CupsPrinters::Queue &queue : queues)
        if (const auto socket = CupsPrinters::socketAddress(queue.deviceUri); socket && socket->port == printerPort)
            sink->device(FoundPrinter{queue.name, socket->host, {}, {}});
}

} // namespace

NetworkDiscovery::NetworkDiscovery() : NetworkDiscovery(Options{}) {}

NetworkDiscovery::NetworkDiscovery(Options options)
    : m_options(std::move(options)),
      m_cups(m_options.cupsServer, 5000, int(std::max<qint64>(1, m_options.serverLimit.count() / 1000)))
{
    m_pool.setMaxThreadCount(2);
}

NetworkDiscovery::~NetworkDiscovery()
{
    // Waits for listings still running on the pool, which their coroutines reach through a pointer
    // to it.
    m_pool.waitForDone();
}

std::unique_ptr<DiscoveryScan> NetworkDiscovery::discover(DiscoveryHandlers handlers)
{
    auto sink = std::make_shared<ScanSink>();
    sink->handlers = std::move(handlers);
    std::unique_ptr<AvahiBrowse> browse;
    // Either source may be switched off; without DNS-SD, NetworkScan gets no browse and stopping
    // only marks the sink.
    if (m_options.useDnsSd) {
        browse = std::make_unique<AvahiBrowse>(sink, m_options.printerPort);
        browse->start();
    }
    if (m_options.useCups)
        listSocketQueues(sink, m_cups, &m_pool, m_options.serverLimit, m_options.printerPort);
    return std::make_unique<NetworkScan>(sink, std::move(browse));
}

std::unique_ptr<DiscoveryScan> NetworkDiscovery::discover(PrinterTransportType type, DiscoveryHandlers handlers)
{
    // Only the network type is scanned; any other type throws before a scan starts.
    if (type != PrinterTransportType::network)
        throw ZorviError(QStringLiteral("Network discovery cannot scan for %1 printers").arg(transportTypeName(type)));
    return discover(std::move(handlers));
}

Task<bool> NetworkDiscovery::connect(PrinterModel, PrinterTransportType)
{
    throw ZorviError(QStringLiteral("Network discovery does not connect printers"));
    co_return false;
}

Task<bool> NetworkDiscovery::send(ByteList, PrinterTransportType)
{
    throw ZorviError(QStringLiteral("Network discovery does not send to printers"));
    co_return false;
}

Task<bool> NetworkDiscovery::disconnect(PrinterTransportType)
{
    throw ZorviError(QStringLiteral("Network discovery does not hold connections"));
    co_return false;
}

} // namespace zorvi
