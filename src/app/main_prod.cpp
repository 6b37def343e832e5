#include "app/app_platform.h"
#include "app/app_runner.h"
#include "app/prod_config.h"
#include "core/log/log_sink.h"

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
