/*
 * Tests how connectivity is decided: classifyConnections maps network interfaces to connection
 * kinds, isConnectedFrom turns an async list of kinds into a boolean, and isConnectedProvider
 * follows a ConnectivityMonitor through a ProviderContainer. FakeMonitor replaces the real monitor
 * through a provider override; it keeps the handlers passed to subscribe, so tests can push
 * reports and errors by hand and count how often the container subscribed.
 */
#include "core/shell/connectivity.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>

using namespace zorvi;
using Kind = ConnectionKind;
using Hw = NetworkInterfaceInfo::Hardware;

namespace {

// Reports when the test says so.
class FakeMonitor final : public ConnectivityMonitor
{
public:
    ProviderSubscription subscribe(ReportHandler onReport, ErrorHandler onError) override
    {
        ++subscriptions;
        m_report = std::move(onReport);
        m_error = std::move(onError);
        // Releasing the subscription clears only the report handler; the error handler stays.
        return ProviderSubscription([this] { m_report = {}; });
    }
    // Calls the stored handler directly, so it must follow subscribe, and the container sees the
    // report before this returns.
    void report(const ConnectionKinds &kinds) { m_report(kinds); }
    void fail(const QString &error) { m_error(error); }
    int subscriptions = 0;

private:
    ReportHandler m_report;
    ErrorHandler m_error;
};

struct ConnectivityFixture : ::testing::Test {
    std::shared_ptr<FakeMonitor> monitor = std::make_shared<FakeMonitor>();
    // The override makes connectivityMonitorProvider yield this fake, so the container's providers
    // subscribe to it.
    ProviderContainer container{{connectivityMonitorProvider.overrideWithValue(monitor)}};
};

} // namespace

TEST(ConnectivityRule, AnyRealKindCountsAsConnected)
{
    // Connected only when the list holds some kind other than none; an empty list, or one holding
    // only none, is offline.
    const std::pair<ConnectionKinds, bool> rows[] = {
        {{Kind::none}, false},
        {{}, false},
        {{Kind::wifi}, true},
        {{Kind::ethernet}, true},
        {{Kind::mobile}, true},
        {{Kind::bluetooth}, true},
        {{Kind::vpn}, true},
        {{Kind::other}, true},
        {{Kind::none, Kind::vpn}, true},
        {{Kind::none, Kind::none}, false},
    };
    for (const auto &[kinds, expected] : rows)
        EXPECT_EQ(isConnectedFrom(AsyncValue<ConnectionKinds>::data(kinds)), expected) << kinds.size();
    // While loading, with or without an error, the answer stays true.
    EXPECT_TRUE(isConnectedFrom(AsyncValue<ConnectionKinds>::loading())) << "connected until told otherwise";
    EXPECT_TRUE(isConnectedFrom(AsyncValue<ConnectionKinds>::loading().withError("x")));
}

TEST_F(ConnectivityFixture, FollowsReportsAndKeepsLastListOnError)
{
    // The first read subscribes; before any report the list is loading, which still reads as
    // connected.
    EXPECT_TRUE(container.read(isConnectedProvider));
    EXPECT_EQ(monitor->subscriptions, 1);
    EXPECT_EQ(container.read(connectivityProvider).state, AsyncValue<ConnectionKinds>::State::loading);

    monitor->report({Kind::none});
    EXPECT_FALSE(container.read(isConnectedProvider));
    monitor->fail(QStringLiteral("socket closed"));
    const auto afterError = container.read(connectivityProvider);
    EXPECT_EQ(afterError.state, AsyncValue<ConnectionKinds>::State::error);
    EXPECT_EQ(afterError.value, ConnectionKinds{Kind::none});
    EXPECT_FALSE(container.read(isConnectedProvider)) << "an error keeps the last list in force";
    monitor->report({Kind::ethernet});
    EXPECT_TRUE(container.read(isConnectedProvider));
    EXPECT_EQ(monitor->subscriptions, 1) << "subscribed once for the life of the container";
}

TEST_F(ConnectivityFixture, WatcherRebuildsOnlyWhenTheBooleanChanges)
{
    std::vector<bool> rebuilds;
    // The listener runs only when the boolean changes: wifi and wifi with ethernet keep it true
    // and make no call, the first none gives false, the second none and the empty list stay false,
    // and ethernet gives true.
    auto watch = container.listen(isConnectedProvider, [&rebuilds](const bool &connected) { rebuilds.push_back(connected); });
    monitor->report({Kind::wifi});
    monitor->report({Kind::wifi, Kind::ethernet});
    monitor->report({Kind::none});
    monitor->report({Kind::none});
    monitor->report({});
    monitor->report({Kind::ethernet});
    EXPECT_EQ(rebuilds, (std::vector<bool>{false, true}));
}

TEST(ConnectionClassification, KindsOfUsableInterfaces)
{
    auto up = [](QString name, Hw hw, bool wireless = false) {
        // Every flag except wireless is true, so each row below differs from a usable interface
        // only in what it changes.
        return NetworkInterfaceInfo{std::move(name), hw, true, true, wireless, true};
    };
    struct Row {
        std::vector<NetworkInterfaceInfo> interfaces;
        ConnectionKinds expected;
    };
    // Each of these three lacks one condition (running, a default route, being up), so together
    // they count as none.
    NetworkInterfaceInfo downEthernet = up("eth1", Hw::ethernet);
    downEthernet.running = false;
    NetworkInterfaceInfo noDefaultRoute = up("eth2", Hw::ethernet);
    noDefaultRoute.carriesDefaultRoute = false;
    NetworkInterfaceInfo adminDown = up("wlan1", Hw::ethernet, true);
    adminDown.up = false;
    // The expected kinds follow the interface name where hw alone does not settle it: tun0, wg0
    // and tap3 all give vpn, bnep0 bluetooth, wwan0 mobile and a wireless ethernet interface wifi.
    // Loopback is ignored, duplicate kinds collapse and ethernet comes before vpn whatever the
    // input order.
    const Row rows[] = {
        {{}, {Kind::none}},
        {{up("lo", Hw::loopback)}, {Kind::none}},
        {{downEthernet, noDefaultRoute, adminDown}, {Kind::none}},
        {{up("eth0", Hw::ethernet)}, {Kind::ethernet}},
        {{up("wlp2s0", Hw::ethernet, true)}, {Kind::wifi}},
        {{up("tun0", Hw::other), up("wg0", Hw::other), up("tap3", Hw::ethernet)}, {Kind::vpn}},
        {{up("bnep0", Hw::ethernet)}, {Kind::bluetooth}},
        {{up("wwan0", Hw::other)}, {Kind::mobile}},
        {{up("sit1", Hw::other)}, {Kind::other}},
        {{up("wg0", Hw::other), up("lo", Hw::loopback), up("eth0", Hw::ethernet), up("enp3s0", Hw::ethernet)},
         {Kind::ethernet, Kind::vpn}},
    };
    for (const Row &row : rows) {
        QStringList names;
        for (const auto &i : row.interfaces)
            names << i.name;
        EXPECT_EQ(classifyConnections(row.interfaces), row.expected) << names.join(',').toStdString();
    }
}
