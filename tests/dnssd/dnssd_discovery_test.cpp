/*
 * Checks that DNS-SD discovery reports a printer announced on a network that only this test can
 * see. The first test runs as root and re-runs this same binary under unshare, with a marker
 * variable set and a filter that selects only the second test. It then reads the result from the
 * merged output of that child. The second test runs only when the marker is set. It first browses
 * with no daemon running, then starts avahi-daemon on loopback, publishes services with
 * avahi-publish and browses again. Last, it checks what arrives after the scan is cancelled.
 */
#include "platform/network_discovery.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

// The child gets this variable, and each test branches on it: the outer test skips inside the
// namespace, so it never starts itself again, and the inner test skips outside it.
constexpr const char *kInsideMarker = "ZORVI_DNSSD_NAMESPACE";

// Held through a shared_ptr that the handlers capture, so it stays alive for as long as any copy
// of a handler exists.
struct Collected {
    std::vector<FoundPrinter> devices;
    QStringList errors;
};

// The first handler appends each reported printer and the second appends each error text.
DiscoveryHandlers collectInto(const std::shared_ptr<Collected> &collected)
{
    return {[collected](const FoundPrinter &p) { collected->devices.push_back(p); },
            [collected](const QString &e) { collected->errors.append(e); }};
}

QString missingTool()
{
    // The sbin directories are searched as well as the usual ones, because root tools such as ip
    // may not be on PATH; the first missing tool ends the search.
    for (const char *tool : {"unshare", "ip", "dbus-daemon", "avahi-daemon", "avahi-publish"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool), {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}).isEmpty())
            return QStringLiteral("%1 is not installed (packages util-linux, iproute2, dbus, avahi-daemon, avahi-utils)").arg(tool);
    // An empty string means every tool was found.
    return {};
}

} // namespace

// Runs the test below in a fresh network, mount and process namespace: only loopback, a
// private /run with its own system bus, and everything started there ends with it.
TEST(DnsSdDiscovery, FindsAPrinterAnnouncedOnAPrivateLoopbackNetwork)
{
    if (qEnvironmentVariableIsSet(kInsideMarker))
        GTEST_SKIP() << "already inside the namespace";
    if (::geteuid() != 0)
        GTEST_SKIP() << "a private network namespace needs root";
    if (const QString missing = missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();

    // A tmpfs on /run gives dbus and avahi directories that the host cannot see, and loopback has
    // to be brought up because it starts down in a new network namespace. In sh -c, $0 and $@ take
    // the arguments that follow the script, here the binary's path and the gtest filter, and exec
    // replaces the shell with them.
    const QString setup = QStringLiteral(
        "mount -t tmpfs tmpfs /run && mkdir -p /run/dbus /run/avahi-daemon && ip link set lo up && "
        "dbus-daemon --system --fork && exec \"$0\" \"$@\"");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInsideMarker), "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Should this test crash, the namespace and every daemon in it go with it.
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // With --pid, --fork is needed so the shell becomes the first process of the new PID
    // namespace; --kill-child then kills it if unshare itself dies.
    child.start("unshare", {"--mount", "--net", "--pid", "--fork", "--kill-child", "--propagation", "private", "sh", "-c", setup,
                            QCoreApplication::applicationFilePath(), "--gtest_filter=DnsSdInNamespace.*"});
    ASSERT_TRUE(child.waitForStarted(5000)) << child.errorString().toStdString();
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(5000);
        FAIL() << "the namespace run did not finish in time:\n" << child.readAll().toStdString();
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    // A failing child that never printed "[ RUN" could not create the namespace, for example
    // because unshare was refused, so the test skips instead of failing.
    if (child.exitCode() != 0 && !output.contains("[ RUN"))
        GTEST_SKIP() << "no private network namespace here: " << output.trimmed().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An inner skip also exits with 0, so the test demands exactly one passed test and no skip.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.") && !output.contains("SKIPPED")) << output.toStdString();
}

TEST(DnsSdInNamespace, NoDaemonThenAnAnnouncedPrinterThenNothingAfterCancel)
{
    if (!qEnvironmentVariableIsSet(kInsideMarker))
        GTEST_SKIP() << "runs only inside its own network namespace (started by DnsSdDiscovery)";
    // With CUPS turned off, every device and error that arrives comes from DNS-SD.
    NetworkDiscovery discovery({.useDnsSd = true, .useCups = false, .cupsServer = {}});

    // Without a daemon: one clear error, no device.
    {
        auto collected = std::make_shared<Collected>();
        auto scan = discovery.discover(PrinterTransportType::network, collectInto(collected));
        // The 300 ms give the browse time to report that it failed; drainPostedWork then delivers
        // any callbacks still queued.
        runReal(sleepReal(300ms));
        runReal(scan->cancel());
        drainPostedWork();
        ASSERT_EQ(collected->errors.size(), 1) << collected->errors.join('\n').toStdString();
        EXPECT_TRUE(collected->errors.front().startsWith("DNS-SD browsing is not available")) << collected->errors.front().toStdString();
        EXPECT_TRUE(collected->devices.empty());
    }

    QTemporaryDir dir;
    QFile config(dir.filePath("avahi-daemon.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[server]\nhost-name=zorvitest\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
                 "[wide-area]\nenable-wide-area=no\n[publish]\npublish-workstation=no\npublish-hinfo=no\n");
    config.close();
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start("avahi-daemon", {"-f", config.fileName(), "--no-drop-root", "--no-chroot", "--no-rlimits"});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    // avahi --check exits with 0 once a daemon is running.
    ASSERT_TRUE(QTest::qWaitFor([] { return QProcess::execute("avahi-daemon", {"--check"}) == 0; }, 5000));

    // The daemon answers its pid check before it takes clients on the bus; a publisher that came
    // too early exits, so try again until one stays.
    auto publish = [](const QString &name, const QString &port = QStringLiteral("9100")) {
        auto process = std::make_unique<QProcess>();
        for (int attempt = 0; attempt < 20; ++attempt) {
            process->start("avahi-publish", {"-s", name, QString::fromLatin1(NetworkDiscovery::kServiceType), port});
            // A publisher that is still running 500 ms after it started counts as one that stays.
            // After 20 failed attempts, the returned process may have finished, which the
            // assertions below catch.
            if (process->waitForStarted(3000) && !process->waitForFinished(500))
                break;
        }
        return process;
    };
    // A second port of a print server box: a connect would reach port 9100 instead, so it is left out.
    auto otherPort = publish("Zorvi Second Port", "9101");
    auto first = publish("Zorvi Test Printer");
    ASSERT_EQ(first->state(), QProcess::Running);
    ASSERT_EQ(otherPort->state(), QProcess::Running);

    auto collected = std::make_shared<Collected>();
    auto scan = discovery.discover(PrinterTransportType::network, collectInto(collected));
    EXPECT_TRUE(QTest::qWaitFor([collected] { return !collected->devices.empty(); }, 10000));
    runReal(sleepReal(1000ms)); // time for the other service to be reported, were it let through
    runReal(scan->cancel());
    // Exactly one device means the port 9101 service was filtered out even though it was
    // announced.
    ASSERT_EQ(collected->devices.size(), 1u);
    EXPECT_EQ(collected->devices.front().name, "Zorvi Test Printer");
    EXPECT_EQ(collected->devices.front().address, "127.0.0.1");
    EXPECT_TRUE(collected->errors.isEmpty()) << collected->errors.join('\n').toStdString();

    // After the cancel nothing more arrives, even when a new printer shows up.
    const std::size_t before = collected->devices.size();
    auto late = publish("Zorvi Late Printer");
    runReal(sleepReal(1500ms));
    EXPECT_EQ(collected->devices.size(), before);

    // Each process is terminated and given up to 3 s to exit, the daemon last, after its
    // publishers.
    for (QProcess *process : {late.get(), first.get(), otherPort.get(), &daemon}) {
        process->terminate();
        process->waitForFinished(3000);
    }
}
