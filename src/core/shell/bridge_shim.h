#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/log/log_sink.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace zorvi {

// The script that publishes the print bridge under every name the web application looks for.
const QString &bridgeShimScript();
// The script that sends one "__bridgePing" message through the page's PrintBridge channel.
const QString &bridgePingScript();

// Installs the shim after each page load, pings the channel once, and installs the shim again on
// each of the following five one-second ticks, because the web application may replace the
// globals while it boots.
class BridgeShimInstaller
{
public:
    using ScriptRunner = std::function<Task<>(const QString &script)>;

    static constexpr Milliseconds kReinstallPeriod{1000};
    static constexpr int kReinstallTicks = 5;

    BridgeShimInstaller(ScriptRunner runScript, Clock &clock, LogSink &log);
    ~BridgeShimInstaller();
    BridgeShimInstaller(const BridgeShimInstaller &) = delete;
    BridgeShimInstaller &operator=(const BridgeShimInstaller &) = delete;

    Task<> installBridgeShim();
    Task<> pingBridge();
    // Starts a fresh keep-alive schedule, cancelling the running one.
    void scheduleBridgeReinstall();
    // After a page finished loading: install then ping, and without waiting start the keep-alive.
    void setUpAfterPageFinished();
    // Stops the keep-alive; no shim runs from it afterwards.
    void cancelReinstall();

    bool hasRunningReinstallTimer() const;

private:
    struct Context {
        ScriptRunner runScript;
        Clock *clock;
        LogSink *log;
        // Set when the owner goes away: runs still in flight stop before touching the page.
        bool disposed = false;
    };
    struct Schedule {
        bool cancelled = false;
        int ticks = 0;
    };

    static Task<> install(std::shared_ptr<Context> context);
    static Task<> ping(std::shared_ptr<Context> context);
    static Task<> setUp(std::shared_ptr<Context> context);
    static Task<> installThenPing(std::shared_ptr<Context> context);
    static Task<> runSchedule(std::shared_ptr<Context> context, std::shared_ptr<Schedule> schedule);
    static Task<> tick(std::shared_ptr<Context> context, std::shared_ptr<Schedule> schedule);

    std::shared_ptr<Context> m_context;
    std::shared_ptr<Schedule> m_reinstallTimer;
};

} // namespace zorvi
