#include "app/app_runner.h"

#include "app/app.h"
#include "core/async/clock.h"
#include "core/log/log_sink.h"

#include <QApplication>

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

Task<> runZorviApp(AppConfigPtr config)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::logic_error("runZorviApp needs a QApplication");
    ZorviPosApp::applyApplicationSettings();

    auto &instance = runtime();
    instance = std::make_unique<Runtime>();
    instance->container = std::make_unique<ProviderContainer>(
        std::vector<ProviderOverride>{appConfigProvider.overrideWithValue(std::move(config))});
    instance->app = std::make_unique<ZorviPosApp>(*instance->container, instance->clock, instance->log);
    instance->app->show();

    // Web pages must go before the application object and its web profile.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { runtime().reset(); });
    co_return;
}

ZorviPosApp *runningApp()
{
    auto &instance = runtime();
    return instance ? instance->app.get() : nullptr;
}

} // namespace zorvi
