/*
 * The entry point of the production shell. It parses the command line and answers help, version
 * and start-at-login requests without a display. It then opens GTK, checks the shared glib loop,
 * claims the single instance, registers the platform services and starts the window, in kiosk mode
 * if asked. Exit status 2 means bad arguments and 1 a start-up failure.
 */
#include "app/app.h"
#include "app/app_platform.h"
#include "app/app_runner.h"
#include "app/prod_config.h"
#include "app/session/shell_options.h"
#include "app/session/single_instance.h"
#include "app/session/start_at_login.h"
#include "app/session/version_report.h"
#include "core/log/log_sink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtk/gtk.h>

#include <cstdio>
#include <exception>

namespace {

constexpr const char *kActivatedLine = "Zorvi POS: another start asked for this window; bringing it to the front";
constexpr const char *kHandedOverLine = "Zorvi POS: the shell already runs for this user; its window was brought to the front";

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

int turnStartAtLogin(bool on)
{
    // /proc/self/exe resolves to the running binary, so the login entry points at the folder the
    // binary really sits in, even through a symlink.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const auto files = zorvi::StartAtLoginFiles::installed(
        QFileInfo(program).absolutePath(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    try {
        for (const QString &line : zorvi::setStartAtLogin(on, files))
            print(stdout, line + u'\n');
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Zorvi POS: %s\n", error.what());
        return 1;
    }
    print(stdout, on ? QStringLiteral("The shell starts in kiosk mode when this user logs in.\n")
                     : QStringLiteral("The shell no longer starts when this user logs in.\n"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before anything asks QStandardPaths for a folder.
    zorvi::prepareProcess();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto options = zorvi::ShellOptions::parse(arguments);
    if (!options.error.isEmpty()) {
        print(stderr, QStringLiteral("zorvi-pos: %1\n").arg(options.error) + zorvi::ShellOptions::usage());
        return 2;
    }
    if (options.help) {
        print(stdout, zorvi::ShellOptions::usage());
        return 0;
    }
    if (options.version) {
        print(stdout, zorvi::versionReport());
        return 0;
    }
    // Start-at-login changes return without opening a display, so they work from a plain terminal.
    if (options.autostart)
        return turnStartAtLogin(*options.autostart);

    if (!gtk_init_check()) {
        std::fprintf(stderr, "Zorvi POS: cannot open a display; start the shell in a graphical session "
                             "(DISPLAY or WAYLAND_DISPLAY must be set)\n");
        return 1;
    }
    // Created after GTK, so requireSharedMainLoop can check both.
    QCoreApplication application(argc, argv);
    try {
        zorvi::requireSharedMainLoop();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Zorvi POS: %s\n", error.what());
        return 1;
    }

    zorvi::ConsoleLogSink log;
    // Before anything opens the web profile or the preferences file.
    zorvi::SingleInstance instance({QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                    QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)});
    switch (instance.claim()) {
    case zorvi::SingleInstance::Claim::first:
        break;
    // Another running shell holds the instance, so this start ends with status 0.
    case zorvi::SingleInstance::Claim::handedOver:
        log.write(QString::fromLatin1(kHandedOverLine));
        return 0;
    case zorvi::SingleInstance::Claim::failed:
        log.write(QStringLiteral("Zorvi POS: ") + instance.error());
        return 1;
    }
    // runningApp is null until runZorviApp has built the window, so an activation that comes
    // earlier only logs.
    instance.setOnActivate([&log] {
        log.write(QString::fromLatin1(kActivatedLine));
        if (auto *app = zorvi::runningApp())
            app->show();
    });

    zorvi::registerPlatformComponents(zorvi::appPlatformRegistrations(), log);

    // Static, so the configuration lives until the process ends.
    static const auto config = std::make_shared<const zorvi::ProdConfig>();
    zorvi::runZorviApp(config);
    // Kiosk mode needs the window that runZorviApp has just built.
    if (options.kiosk)
        zorvi::runningApp()->enterKioskMode();
    // From here on, the Qt loop, which runs on glib's default context, drives GTK, the web view
    // and everything else.
    return application.exec();
}
