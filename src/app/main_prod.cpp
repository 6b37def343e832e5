#include "app/app_platform.h"
#include "app/app_runner.h"
#include "app/prod_config.h"
#include "core/log/log_sink.h"

#include <QCoreApplication>

#include <gtk/gtk.h>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    zorvi::prepareProcess();
    if (!gtk_init_check()) {
        std::fprintf(stderr, "Zorvi POS: cannot open a display; start the shell in a graphical session "
                             "(DISPLAY or WAYLAND_DISPLAY must be set)\n");
        return 1;
    }
    QCoreApplication application(argc, argv);
    try {
        zorvi::requireSharedMainLoop();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Zorvi POS: %s\n", error.what());
        return 1;
    }

    zorvi::ConsoleLogSink log;
    zorvi::registerPlatformComponents(zorvi::appPlatformRegistrations(), log);

    static const auto config = std::make_shared<const zorvi::ProdConfig>();
    zorvi::runZorviApp(config);
    return application.exec();
}
