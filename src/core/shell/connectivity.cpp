/*
 * Turns the operating system's interface list into connection kinds and exposes the platform
 * monitor's reports through three chained providers. The monitor provider builds its value from
 * the factory registered with setPlatformConnectivityMonitorFactory, so that registration, or a
 * container override, must come before the first read, otherwise its factory throws.
 * connectivityProvider subscribes to that monitor once per container, starts as loading and
 * replaces its value through the setter on every report or error. isConnectedProvider watches it
 * and is rebuilt on each change.
 */
#include "core/shell/connectivity.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace zorvi {

QString connectionKindName(ConnectionKind kind)
{
    switch (kind) {
    case ConnectionKind::none: return QStringLiteral("none");
    case ConnectionKind::wifi: return QStringLiteral("wifi");
    case ConnectionKind::ethernet: return QStringLiteral("ethernet");
    case ConnectionKind::mobile: return QStringLiteral("mobile");
    case ConnectionKind::vpn: return QStringLiteral("vpn");
    case ConnectionKind::bluetooth: return QStringLiteral("bluetooth");
    case ConnectionKind::other: return QStringLiteral("other");
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return QStringLiteral("other");
}

namespace {

ConnectionKind kindOf(const NetworkInterfaceInfo &info)
{
    const QString &name = info.name;
    // Order settles overlaps: wireless wins over any name, and the name prefixes are tested before
    // the ethernet hardware type, so an ethernet-typed 'tun0' counts as vpn. Anything unmatched,
    // including ppp hardware whose name starts with neither ppp nor wwan, is other.
    if (info.wireless || info.hardware == NetworkInterfaceInfo::Hardware::wifi)
        return ConnectionKind::wifi;
    if (name.startsWith(QLatin1String("tun")) || name.startsWith(QLatin1String("tap"))
        || name.startsWith(QLatin1String("wg")))
        return ConnectionKind::vpn;
    if (name.startsWith(QLatin1String("bnep")))
        return ConnectionKind::bluetooth;
    if (name.startsWith(QLatin1String("wwan")) || name.startsWith(QLatin1String("ppp")))
        return ConnectionKind::mobile;
    if (info.hardware == NetworkInterfaceInfo::Hardware::ethernet)
        return ConnectionKind::ethernet;
    return ConnectionKind::other;
}

} // namespace

ConnectionKinds classifyConnections(const std::vector<NetworkInterfaceInfo> &interfaces)
{
    // The set drops duplicates and sorts by enumerator value: two wifi interfaces and one ethernet
    // interface carrying default routes give [wifi, ethernet].
    std::set<ConnectionKind> kinds;
    for (const auto &info : interfaces) {
        if (info.hardware == NetworkInterfaceInfo::Hardware::loopback || info.name == QLatin1String("lo"))
            continue;
        // Only a default route leads beyond the local networks: a container or virtual machine
        // bridge is up with an address and still reaches nothing outside the PC.
        if (!info.up || !info.running || !info.carriesDefaultRoute)
            continue;
        kinds.insert(kindOf(info));
    }
    // No qualifying interface yields [none], never an empty list.
    if (kinds.empty())
        return {ConnectionKind::none};
    return ConnectionKinds(kinds.begin(), kinds.end());
}

bool isConnectedFrom(const AsyncValue<ConnectionKinds> &connectivity)
{
    // An AsyncValue without a value counts as connected, so the application does not appear
    // offline before the first report; a report of [none] gives false.
    if (!connectivity.value)
        return true;
    const auto &kinds = *connectivity.value;
    return std::any_of(kinds.begin(), kinds.end(), [](ConnectionKind k) { return k != ConnectionKind::none; });
}

namespace {
std::function<std::shared_ptr<ConnectivityMonitor>()> &platformMonitorFactory()
{
    // Function-local static, so it is constructed before its first use whatever order static
    // initialization takes across files.
    static std::function<std::shared_ptr<ConnectivityMonitor>()> factory;
    return factory;
}
} // namespace

void setPlatformConnectivityMonitorFactory(std::function<std::shared_ptr<ConnectivityMonitor>()> factory)
{
    platformMonitorFactory() = std::move(factory);
}

const Provider<std::shared_ptr<ConnectivityMonitor>> connectivityMonitorProvider(
    QStringLiteral("connectivityMonitorProvider"),
    [](ProviderRef<std::shared_ptr<ConnectivityMonitor>> &) -> std::shared_ptr<ConnectivityMonitor> {
        // Without a registration this factory raises logic_error, which the container raises again
        // from read.
        if (auto &factory = platformMonitorFactory())
            return factory();
        throw std::logic_error("no connectivity monitor was registered for this platform");
    });

const Provider<AsyncValue<ConnectionKinds>> connectivityProvider(
    QStringLiteral("connectivityProvider"), [](ProviderRef<AsyncValue<ConnectionKinds>> &ref) {
        auto monitor = ref.read(connectivityMonitorProvider);
        auto set = ref.setter();
        // The current value is needed to keep the last list when an error arrives.
        auto latest = std::make_shared<AsyncValue<ConnectionKinds>>();
        // Held in a shared_ptr so the dispose callback can cancel it; both handlers share latest,
        // so each report or error starts from the value last set.
        auto subscription = std::make_shared<ProviderSubscription>(monitor->subscribe(
            [set, latest](const ConnectionKinds &kinds) {
                *latest = AsyncValue<ConnectionKinds>::data(kinds);
                set(*latest);
            },
            [set, latest](const QString &error) {
                *latest = latest->withError(error);
                set(*latest);
            }));
        // Capturing monitor keeps it alive as long as the subscription it issued; reset cancels
        // that subscription when the container disposes this value.
        ref.onDispose([subscription, monitor] { subscription->reset(); });
        // Stored as the first value: the monitor never calls a handler from inside subscribe, so
        // no report can be set before this value is in place.
        return AsyncValue<ConnectionKinds>::loading();
    });

const Provider<bool> isConnectedProvider(QStringLiteral("isConnectedProvider"), [](ProviderRef<bool> &ref) {
    // watch registers this provider as a dependent, so it is rebuilt whenever the connectivity
    // value changes.
    return isConnectedFrom(ref.watch(connectivityProvider));
});

} // namespace zorvi
