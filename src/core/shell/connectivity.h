#pragma once

#include "core/providers/async_value.h"
#include "core/providers/provider_container.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zorvi {

// The kind of one active network connection.
enum class ConnectionKind { none, wifi, ethernet, mobile, vpn, bluetooth, other };
using ConnectionKinds = std::vector<ConnectionKind>;

QString connectionKindName(ConnectionKind kind);

// The platform's view of the machine's connections. After every change it reports the list of
// active kinds ([none] when there is no connection at all). Handlers are never called from inside
// subscribe itself.
class ConnectivityMonitor
{
public:
    using ReportHandler = std::function<void(const ConnectionKinds &)>;
    using ErrorHandler = std::function<void(const QString &)>;

    virtual ~ConnectivityMonitor() = default;
    virtual ProviderSubscription subscribe(ReportHandler onReport, ErrorHandler onError) = 0;
};

// One network interface as the operating system describes it.
struct NetworkInterfaceInfo {
    enum class Hardware { ethernet, wifi, ppp, loopback, other };

    QString name;
    Hardware hardware = Hardware::other;
    bool up = false;
    bool running = false;
    bool wireless = false;          // the kernel exposes wireless extensions for it
    bool carriesDefaultRoute = false; // a default route (IPv4 or IPv6) leaves through it
};

// The active connection kinds of a set of interfaces, each kind once, in the order of ConnectionKind.
ConnectionKinds classifyConnections(const std::vector<NetworkInterfaceInfo> &interfaces);

// True while at least one reported kind is a real connection; true before the first report.
bool isConnectedFrom(const AsyncValue<ConnectionKinds> &connectivity);

// The platform's monitor, registered at start-up; containers may also override the provider.
void setPlatformConnectivityMonitorFactory(std::function<std::shared_ptr<ConnectivityMonitor>()> factory);

// The monitor the application uses.
extern const Provider<std::shared_ptr<ConnectivityMonitor>> connectivityMonitorProvider;
// The latest report of the monitor, subscribed on first use and kept for the process.
extern const Provider<AsyncValue<ConnectionKinds>> connectivityProvider;
extern const Provider<bool> isConnectedProvider;

} // namespace zorvi
