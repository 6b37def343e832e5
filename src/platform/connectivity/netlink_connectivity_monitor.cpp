/*
 * Watches a nonblocking NETLINK_ROUTE socket bound to the link, address and route change groups.
 * Whenever the socket becomes readable, the monitor drains it and rebuilds the connection kinds
 * from a fresh snapshot of interfaces and default routes. refresh classifies that snapshot and
 * stores it; it calls each listener's report handler only when the kinds differ from the stored
 * ones, unless forced. A failed snapshot goes to the error handlers and leaves the stored kinds as
 * they were. subscribe adds a listener under an increasing id and posts its first report to the
 * event loop; the returned subscription removes it. If the socket could not be opened, no changes
 * ever arrive, and each new listener is told why before its first report.
 */
#include "platform/connectivity/netlink_connectivity_monitor.h"

#include "core/async/post.h"
#include "core/printer/printer_error.h"
#include "platform/connectivity/default_routes.h"

#include <QFileInfo>
#include <QNetworkInterface>
#include <QPointer>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace zorvi {

namespace {

NetworkInterfaceInfo::Hardware hardwareOf(QNetworkInterface::InterfaceType type)
{
    switch (type) {
    case QNetworkInterface::Ethernet: return NetworkInterfaceInfo::Hardware::ethernet;
    case QNetworkInterface::Wifi: return NetworkInterfaceInfo::Hardware::wifi;
    case QNetworkInterface::Ppp: return NetworkInterfaceInfo::Hardware::ppp;
    case QNetworkInterface::Loopback: return NetworkInterfaceInfo::Hardware::loopback;
    default: return NetworkInterfaceInfo::Hardware::other;
    }
}

// The machine's interfaces as QNetworkInterface, sysfs and the routing tables describe them.
std::vector<NetworkInterfaceInfo> systemNetworkInterfaces()
{
    // Read before the interface loop, so a failure throws before any entry is built and refresh
    // catches it.
    const std::set<int> routed = interfacesWithDefaultRoute();
    std::vector<NetworkInterfaceInfo> result;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        NetworkInterfaceInfo info;
        info.name = iface.name();
        info.hardware = hardwareOf(iface.type());
        const auto flags = iface.flags();
        info.up = flags.testFlag(QNetworkInterface::IsUp);
        info.running = flags.testFlag(QNetworkInterface::IsRunning);
        // The loopback flag wins over the type Qt reports.
        if (flags.testFlag(QNetworkInterface::IsLoopBack))
            info.hardware = NetworkInterfaceInfo::Hardware::loopback;
        // An interface counts as wireless when sysfs has either entry for it, whatever type Qt
        // gave it; for wlan0 that means /sys/class/net/wlan0/wireless or
        // /sys/class/net/wlan0/phy80211.
        info.wireless = QFileInfo::exists(QStringLiteral("/sys/class/net/%1/wireless").arg(info.name))
                        || QFileInfo::exists(QStringLiteral("/sys/class/net/%1/phy80211").arg(info.name));
        // Matches by kernel interface index, the same number the route dump collects.
        info.carriesDefaultRoute = routed.count(iface.index()) > 0;
        result.push_back(info);
    }
    return result;
}

} // namespace

NetlinkConnectivityMonitor::NetlinkConnectivityMonitor(QObject *parent) : QObject(parent)
{
    openSocket();
}

NetlinkConnectivityMonitor::~NetlinkConnectivityMonitor()
{
    // The notifier is deleted before the descriptor it watches is closed.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void NetlinkConnectivityMonitor::openSocket()
{
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_fd < 0) {
        m_openError = QStringLiteral("netlink socket: %1").arg(QString::fromUtf8(std::strerror(errno)));
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
        m_openError = QStringLiteral("netlink bind: %1").arg(QString::fromUtf8(std::strerror(errno)));
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // Created without a parent, hence the explicit delete in the destructor.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetlinkConnectivityMonitor::onReadable);
}

void NetlinkConnectivityMonitor::onReadable()
{
    // The messages only say that something changed; interfaces and routes are read afresh either way.
    char buffer[16384];
    bool changed = false;
    // Drains every queued message; on the nonblocking socket, recv returns -1 once nothing is
    // left, and that or any error other than ENOBUFS ends the loop.
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            changed = true;
            continue;
        }
        if (n < 0 && errno == ENOBUFS) {
            // Notifications were dropped: the state is unknown, so read it again.
            changed = true;
            continue;
        }
        break;
    }
    if (changed)
        refresh(false);
}

void NetlinkConnectivityMonitor::refresh(bool force)
{
    ConnectionKinds kinds;
    try {
        kinds = classifyConnections(systemNetworkInterfaces());
    } catch (...) {
        // The last report stays in force; the listeners learn why it was not renewed.
        const QString reason = errorText(std::current_exception());
        // Copied first, so a handler that subscribes or unsubscribes during the call cannot
        // disturb the iteration.
        const auto listeners = m_listeners;
        for (const auto &[id, listener] : listeners)
            if (listener.onError)
                listener.onError(reason);
        return;
    }
    // A forced refresh reports even unchanged kinds; otherwise listeners hear only of a real
    // change, once a first report exists.
    if (!force && m_hasCurrent && kinds == m_current)
        return;
    m_current = kinds;
    m_hasCurrent = true;
    const auto listeners = m_listeners;
    for (const auto &[id, listener] : listeners)
        listener.onReport(kinds);
}

ProviderSubscription NetlinkConnectivityMonitor::subscribe(ReportHandler onReport, ErrorHandler onError)
{
    // Ids only increase, so an id freed by an unsubscribe is not handed out again.
    const int id = m_nextListener++;
    m_listeners.emplace(id, Listener{std::move(onReport), std::move(onError)});
    // QPointer becomes null when the monitor is destroyed, so the posted first report and the
    // unsubscribe do nothing after that.
    QPointer<NetlinkConnectivityMonitor> self(this);
    // The first report says where things stand; it comes from the event loop, never from here.
    postToEventLoop([self, id] {
        if (!self)
            return;
        // The listener may have unsubscribed before the event loop ran this.
        auto found = self->m_listeners.find(id);
        if (found == self->m_listeners.end())
            return;
        if (!self->m_openError.isEmpty() && found->second.onError)
            found->second.onError(self->m_openError);
        // With nothing stored yet, the forced refresh reports to every listener, not only this
        // one; once a report exists, only the new listener receives the stored kinds.
        if (!self->m_hasCurrent) {
            self->refresh(true);
            return;
        }
        found->second.onReport(self->m_current);
    });
    return ProviderSubscription([self, id] {
        if (self)
            self->m_listeners.erase(id);
    });
}

} // namespace zorvi
