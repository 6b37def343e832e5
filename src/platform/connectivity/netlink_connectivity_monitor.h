#pragma once

#include "core/shell/connectivity.h"

#include <QObject>
#include <QSocketNotifier>

#include <map>

namespace zorvi {

// Listens to the kernel's link, address and route notifications (a NETLINK_ROUTE socket) and reports
// the active connection kinds after each change that alters them, and once at the start. Only
// interfaces that carry a default route count as connections.
class NetlinkConnectivityMonitor final : public QObject, public ConnectivityMonitor
{
    Q_OBJECT
public:
    explicit NetlinkConnectivityMonitor(QObject *parent = nullptr);
    ~NetlinkConnectivityMonitor() override;

    ProviderSubscription subscribe(ReportHandler onReport, ErrorHandler onError) override;

    // The kinds as last reported.
    const ConnectionKinds &current() const { return m_current; }

private:
    void openSocket();
    void onReadable();
    void refresh(bool force);

    struct Listener {
        ReportHandler onReport;
        ErrorHandler onError;
    };

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QString m_openError;
    ConnectionKinds m_current;
    bool m_hasCurrent = false;
    std::map<int, Listener> m_listeners;
    int m_nextListener = 0;
};

} // namespace zorvi
