#include "app/app_runner.h"

#include "app/app.h"
#include "app/webview/webkit_web_view_controller.h"
#include "core/async/clock.h"
#include "core/log/log_sink.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <gtk/gtk.h>

#include <memory>
#include <stdexcept>

namespace zorvi {

namespace {

// What start-up creates once and keeps for the life of the process.
struct Runtime {
    QtClock clock;
    ConsoleLogSink log;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ZorviPosApp> app;
};

std::unique_ptr<Runtime> &runtime()
{
    static std::unique_ptr<Runtime> instance;
    return instance;
}

} // namespace

void requireSharedMainLoop()
{
    auto *dispatcher = QCoreApplication::instance() ? QCoreApplication::instance()->eventDispatcher() : nullptr;
    if (!dispatcher)
        throw std::logic_error("the shell needs a QCoreApplication");
    // GTK and the web engine run on glib's default main context; Qt's loop must be that one.
    if (!dispatcher->inherits("QEventDispatcherGlib"))
        throw std::runtime_error("Qt does not run on the glib main loop (is QT_NO_GLIB set?); the window cannot work");
    if (!gtk_is_initialized())
        throw std::logic_error("GTK is not initialised");
}

Task<> runZorviApp(AppConfigPtr config)
{
    requireSharedMainLoop();
    ZorviPosApp::applyApplicationSettings();

    auto &instance = runtime();
    instance = std::make_unique<Runtime>();
    instance->container = std::make_unique<ProviderContainer>(
        std::vector<ProviderOverride>{appConfigProvider.overrideWithValue(std::move(config))});
    LogSink &log = instance->log;
    instance->app = std::make_unique<ZorviPosApp>(
        *instance->container, instance->clock, log,
        [&log](_WebViewPageState &) { return std::make_unique<WebKitWebViewController>(log); });
    instance->app->show();

    // The window and its web view go before the application object.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { runtime().reset(); });
    co_return;
}

ZorviPosApp *runningApp()
{
    auto &instance = runtime();
    return instance ? instance->app.get() : nullptr;
}

} // namespace zorvi
