#include "app_runner.h"
#include "config/env/prod_config.h"
#include "log/log_sink.h"
#include "platform/app_platform.h"

#include <QApplication>

int main(int argc, char **argv)
{
    zorvi::prepareProcessForWebEngine();
    QApplication application(argc, argv);

    zorvi::ConsoleLogSink log;
    zorvi::registerPlatformComponents(zorvi::appPlatformRegistrations(), log);

    static const auto config = std::make_shared<const zorvi::ProdConfig>();
    zorvi::runZorviApp(config);
    return application.exec();
}
