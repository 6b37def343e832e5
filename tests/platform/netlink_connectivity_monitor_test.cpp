// The connectivity monitor against the kernel, inside a private network namespace so the machine's
// own interfaces are never touched.
#include "platform/connectivity/netlink_connectivity_monitor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zorvi;

namespace {

constexpr const char *kInsideNamespace = "ZORVI_TEST_INSIDE_NETNS";

bool ip(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool hasCarrier(const char *link)
{
    QProcess process;
    process.start(QStringLiteral("ip"), {"-o", "link", "show", "dev", link});
    return process.waitForFinished(5000) && QString::fromUtf8(process.readAll()).contains("LOWER_UP");
}

} // namespace

// Runs only inside the namespace that the test below creates.
TEST(NetlinkMonitorInNamespace, ConnectedOnlyThroughADefaultRoute)
{
    if (!qEnvironmentVariableIsSet(kInsideNamespace))
        GTEST_SKIP() << "runs only inside a private network namespace (started by NetlinkMonitor.InPrivateNamespace)";

    NetlinkConnectivityMonitor monitor;
    std::vector<ConnectionKinds> reports;
    auto subscription = monitor.subscribe([&reports](const ConnectionKinds &kinds) { reports.push_back(kinds); },
                                          [](const QString &error) { ADD_FAILURE() << error.toStdString(); });
    EXPECT_TRUE(reports.empty()) << "the first report comes from the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports.back(), ConnectionKinds{ConnectionKind::none}) << "only a loopback interface, and it is down";

    // A container bridge and a cable, both up with addresses, reach nothing without a default route.
    ASSERT_TRUE(ip({"link", "set", "lo", "up"}));
    ASSERT_TRUE(ip({"link", "add", "zbr0", "type", "bridge"}));
    ASSERT_TRUE(ip({"link", "add", "zv0", "type", "veth", "peer", "name", "zv1"}));
    ASSERT_TRUE(ip({"link", "set", "zv1", "master", "zbr0"}));
    ASSERT_TRUE(ip({"addr", "add", "10.88.0.1/24", "dev", "zbr0"}));
    ASSERT_TRUE(ip({"addr", "add", "10.77.0.1/24", "dev", "zv0"}));
    for (const char *link : {"zbr0", "zv1", "zv0"})
        ASSERT_TRUE(ip({"link", "set", link, "up"}));
    ASSERT_TRUE(QTest::qWaitFor([] { return hasCarrier("zbr0") && hasCarrier("zv0") && hasCarrier("zv1"); }));
    // A monitor started now reads the state afresh, with no notification to wait for.
    NetlinkConnectivityMonitor fresh;
    std::vector<ConnectionKinds> freshReports;
    auto freshSubscription = fresh.subscribe([&](const ConnectionKinds &kinds) { freshReports.push_back(kinds); }, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !freshReports.empty(); }));
    EXPECT_EQ(freshReports.front(), ConnectionKinds{ConnectionKind::none}) << "addresses and links alone are no connection";

    ASSERT_TRUE(ip({"route", "add", "default", "via", "10.77.0.2", "dev", "zv0"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.back() == ConnectionKinds{ConnectionKind::ethernet}; }))
        << "reports: " << reports.size();
    const size_t online = reports.size();

    ASSERT_TRUE(ip({"route", "del", "default"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.back() == ConnectionKinds{ConnectionKind::none}; }));
    EXPECT_EQ(reports.size(), online + 1) << "one report per change of the kinds, none for repeats";

    ASSERT_TRUE(ip({"-6", "addr", "add", "fd00:77::1/64", "dev", "zv0", "nodad"}));
    ASSERT_TRUE(ip({"-6", "route", "add", "default", "via", "fd00:77::2", "dev", "zv0"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.back() == ConnectionKinds{ConnectionKind::ethernet}; }))
        << "an IPv6 default route counts too";
    ASSERT_TRUE(ip({"link", "set", "zv0", "down"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.back() == ConnectionKinds{ConnectionKind::none}; }))
        << "a route through a link that went down leads nowhere";
}

TEST(NetlinkMonitor, InPrivateNamespace)
{
    if (qEnvironmentVariableIsSet(kInsideNamespace))
        GTEST_SKIP() << "already inside";
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to create a network namespace (unshare -n)";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInsideNamespace), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"), {"-n", QCoreApplication::applicationFilePath(),
                                            "--gtest_filter=NetlinkMonitorInNamespace.*"});
    ASSERT_TRUE(child.waitForFinished(30000)) << "the namespace run did not finish";
    const QString output = QString::fromUtf8(child.readAll());
    if (child.exitCode() != 0 && output.contains("unshare failed"))
        GTEST_SKIP() << "no namespace here: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
