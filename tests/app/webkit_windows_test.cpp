// New windows on the real engine: a page, or a frame inside it, cannot flood the machine with windows.
#include "support/engine_view.h"
#include "support/loopback_http_server.h"
#include "support/wait_until.h"
#include "support/web_processes.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <gtk/gtk.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

// Proportional memory of this process and all its descendants (the engine's processes), in MiB.
double processTreeMemoryMiB()
{
    double kib = 0;
    for (const pid_t pid : QList<pid_t>{pid_t(QCoreApplication::applicationPid())} + descendantProcesses()) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                kib += line.mid(4).trimmed().split(' ').value(0).toDouble();
    }
    return kib / 1024.0;
}

int toplevelWindows()
{
    return int(g_list_model_get_n_items(gtk_window_get_toplevels()));
}

} // namespace

TEST(WebKitWindows, AFrameOpeningHundredsOfWindowsLeavesTheirNumberAndMemoryBounded)
{
    LoopbackHttpServer server;
    LoopbackHttpServer frameOrigin;
    LoopbackHttpServer silent; // windows on it never show a page
    silent.setFault(LoopbackHttpServer::Fault::neverAnswer);
    frameOrigin.setPage("/ads", "<!doctype html><script>for (var i = 0; i < 300; ++i) { window.open(); window.open('"
                                    + QStringLiteral("http://localhost:%1/w").arg(silent.port()).toUtf8() + "'); }</script>");
    server.setPage("/", "<!doctype html><p>POS<iframe src='" + QStringLiteral("http://localhost:%1/ads").arg(frameOrigin.port()).toUtf8()
                            + "'></iframe>");
    WebKitWebViewController::Limits limits;
    // Long enough for a new web process to start and ask for its page on a loaded machine; the
    // windows still close well within the waits below.
    limits.newWindowSettleLimit = 15s;
    EngineView page(EngineView::testPolicy(), limits);
    const int ownWindows = toplevelWindows();
    page.load(server.url());
    ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(server.url()); }));
    const double before = processTreeMemoryMiB();

    int most = 0;
    int mostToplevels = 0;
    ASSERT_TRUE(waitUntil([&] {
        most = std::max(most, page.controller().newWindowCount());
        mostToplevels = std::max(mostToplevels, toplevelWindows() - ownWindows);
        return silent.requests() >= 3;
    }, 60000)) << silent.requests();
    const double withWindows = processTreeMemoryMiB();
    // Windows that never show an allowed page are closed; the frame opens no more after its burst.
    ASSERT_TRUE(waitUntil([&] {
        most = std::max(most, page.controller().newWindowCount());
        mostToplevels = std::max(mostToplevels, toplevelWindows() - ownWindows);
        return page.controller().newWindowCount() == 0 && toplevelWindows() == ownWindows;
    }, 60000)) << page.controller().newWindowCount();
    const double after = processTreeMemoryMiB();

    EXPECT_EQ(most, 3);
    EXPECT_EQ(mostToplevels, 3);
    // The blank ones never open; of the others, three at a time (more only if some closed while the
    // frame was still at it).
    EXPECT_GE(silent.requests(), 3);
    EXPECT_TRUE(page.blockedLines().isEmpty());
    RecordProperty("memory_before_mib", int(before));
    RecordProperty("memory_with_windows_mib", int(withWindows));
    RecordProperty("memory_after_mib", int(after));
    // Three windows' worth of engine at most, whatever the frame asked for.
    EXPECT_LT(withWindows - before, 200.0) << before << " -> " << withWindows;
    EXPECT_LT(after - before, 200.0) << before << " -> " << after;
}
