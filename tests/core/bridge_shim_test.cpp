/*
 * Tests BridgeShimInstaller, which runs the bridge shim script when a page finishes and then runs
 * it again on one-second ticks, sending a ping after the first installation. ScriptPage stands in
 * for the page: it completes each script through the event loop or a virtual delay, can fail a set
 * number of times, and counts shims and pings. The fixture wires the installer to that page, a
 * VirtualClock and an in-memory log. Tests run virtual time, then read the counts, the log lines
 * and the pending timers.
 */
#include "core/shell/bridge_shim.h"

#include "core/async/future.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

// Runs scripts on the event loop, optionally slowly or failing, and counts them by kind.
struct ScriptPage {
    VirtualClock &clock;
    int shims = 0;
    int pings = 0;
    Milliseconds scriptTime{0};
    int failuresLeft = 0;

    Task<> run(const QString &script)
    {
        // With no script time the script still yields once to the event loop, so it never
        // completes at once and tests must drain posted work before the counts change.
        if (scriptTime.count() > 0)
            co_await clock.delay(scriptTime);
        else
            co_await YieldToEventLoop{};
        // A failure is thrown before counting, so a failed script adds neither a shim nor a ping.
        if (failuresLeft > 0) {
            --failuresLeft;
            throw std::runtime_error("renderer gone");
        }
        if (script == bridgeShimScript())
            ++shims;
        else if (script == bridgePingScript())
            ++pings;
    }
};

struct KeepAliveFixture : ::testing::Test {
    VirtualClock clock;
    MemoryLogSink log;
    ScriptPage page{clock};
    // Declared after page and clock, which it uses through the lambda and its arguments, so
    // members are built in the needed order.
    BridgeShimInstaller installer{[this](const QString &script) { return page.run(script); }, clock, log};

    int count(const QString &line) const { return log.lines().count(line); }
};

} // namespace

TEST_F(KeepAliveFixture, PageFinishInstallsSixTimesAndPingsOnce)
{
    installer.setUpAfterPageFinished();
    EXPECT_TRUE(installer.hasRunningReinstallTimer());
    runVirtualFor(clock, 60s);
    // Six installations: one at page finish and one on each of five one-second ticks.
    EXPECT_EQ(page.shims, 6);
    EXPECT_EQ(page.pings, 1);
    EXPECT_EQ(count("PrintBridge shim installed."), 6);
    EXPECT_EQ(count("PrintBridge ping sent."), 1);
    EXPECT_FALSE(installer.hasRunningReinstallTimer()) << "stopped after the fifth tick";
    EXPECT_FALSE(clock.hasPendingTimers());
    for (auto wait : clock.waits())
        EXPECT_EQ(wait, 1000ms);
    EXPECT_EQ(log.lines().mid(0, 2), (QStringList{"PrintBridge shim installed.", "PrintBridge ping sent."}))
        << "the ping follows the first installation";
}

TEST_F(KeepAliveFixture, SecondPageFinishRestartsTheScheduleFromZero)
{
    installer.setUpAfterPageFinished();
    clock.advance(3500ms);
    drainPostedWork();
    // By 3.5 s the first installation and the ticks at 1, 2 and 3 s have run.
    EXPECT_EQ(page.shims, 1 + 3);
    installer.setUpAfterPageFinished();
    runVirtualFor(clock, 60s);
    EXPECT_EQ(page.shims, 1 + 3 + 6) << "the first schedule stops, the second runs its full five ticks";
    EXPECT_EQ(page.pings, 2);
    // 3.5 s before the restart, 5 s for the second schedule's five ticks, then one more second.
    EXPECT_EQ(clock.elapsed(), 3500ms + 5000ms + 1000ms) << "only one timer runs: the old one exits on its next wake";
}

TEST_F(KeepAliveFixture, FailuresAreLoggedAndTheKeepAliveCarriesOn)
{
    page.failuresLeft = 2; // the first installation and the first tick
    installer.setUpAfterPageFinished();
    runVirtualFor(clock, 60s);
    EXPECT_EQ(page.pings, 0) << "a failed installation skips the ping";
    EXPECT_EQ(count("PrintBridge setup error: renderer gone"), 1);
    EXPECT_EQ(count("PrintBridge reinstall error: renderer gone"), 1);
    const int setupLine = log.lines().indexOf("PrintBridge setup error: renderer gone");
    EXPECT_EQ(log.lines().value(setupLine + 1), "#0 thrown as std::runtime_error") << "the trace is a second entry";
    // Six runs minus the two that failed leave four counted shims.
    EXPECT_EQ(page.shims, 4);
    EXPECT_FALSE(installer.hasRunningReinstallTimer());
}

TEST_F(KeepAliveFixture, SlowInstallationsLetMoreThanFiveTicksStart)
{
    // Each script takes 6.5 s, so installations overlap and more ticks start than the schedule's
    // five.
    page.scriptTime = 6500ms;
    installer.scheduleBridgeReinstall();
    runVirtualFor(clock, 60s);
    // The counter is read when an installation ends: the first ends at 7.5 s, after ticks at 1..7 s.
    EXPECT_EQ(page.shims, 7);
    EXPECT_EQ(count("PrintBridge shim installed."), 7);
}

TEST_F(KeepAliveFixture, CancelStopsFurtherInstallations)
{
    installer.setUpAfterPageFinished();
    clock.advance(1500ms);
    drainPostedWork();
    installer.cancelReinstall();
    runVirtualFor(clock, 60s);
    // Cancelled at 1.5 s, after the first installation and the 1 s tick, so the count stays at
    // two.
    EXPECT_EQ(page.shims, 2);
}

TEST(BridgeScripts, AreAsciiFunctionExpressionsCalledAtOnce)
{
    for (const QString *script : {&bridgeShimScript(), &bridgePingScript()}) {
        EXPECT_TRUE(script->startsWith("(function () {"));
        EXPECT_TRUE(script->trimmed().endsWith("})();"));
        for (QChar c : *script)
            ASSERT_LT(c.unicode(), 128);
    }
    EXPECT_FALSE(bridgeShimScript().contains("window.PrintBridge =")) << "the channel object belongs to the web view";
}

TEST(BridgeShimDisposal, RunsInFlightStopBeforeTouchingThePage)
{
    VirtualClock clock;
    MemoryLogSink log;
    ScriptPage page{clock};
    auto installer = std::make_unique<BridgeShimInstaller>([&page](const QString &script) { return page.run(script); },
                                                           clock, log);
    installer->setUpAfterPageFinished();
    // The installation already under way still completes and counts one shim, but no ping follows
    // it and no tick runs later.
    installer.reset(); // the page goes while the first installation is still running
    drainPostedWork();
    clock.advance(10s);
    drainPostedWork();
    EXPECT_EQ(page.shims, 1);
    EXPECT_EQ(page.pings, 0);
}
