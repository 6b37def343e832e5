/*
 * Turns the command-line arguments into ShellOptions, stopping at the first unreadable one, and
 * supplies the matching usage text.
 */
#include "app/session/shell_options.h"

namespace zorvi {

ShellOptions ShellOptions::parse(const QStringList &arguments)
{
    ShellOptions options;
    // Starts at 1 to skip the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--kiosk") {
            options.kiosk = true;
        } else if (argument == u"--version") {
            options.version = true;
        } else if (argument == u"--help" || argument == u"-h") {
            options.help = true;
        } else if (argument == u"--autostart") {
            // Consumes the next argument as the value; a missing value is an empty string, and
            // that, like "--autostart yes", is an error.
            const QString value = i + 1 < arguments.size() ? arguments[++i] : QString();
            if (value == u"on" || value == u"off")
                options.autostart = value == u"on";
            else
                options.error = QStringLiteral("--autostart takes on or off");
        } else {
            options.error = QStringLiteral("unknown option: ") + argument;
        }
        // The first error ends parsing, so later arguments are never read; options set before the
        // error keep their values.
        if (!options.error.isEmpty())
            break;
    }
    return options;
}

QString ShellOptions::usage()
{
    // The usage lines list --kiosk, --autostart, --version and --help, the same options that parse
    // recognises.
    return QStringLiteral("usage: zorvi-pos [--kiosk] | --autostart on|off | --version | --help\n"
                          "  --kiosk           full screen without a frame; staff leave it with Ctrl+Alt+Shift+K\n"
                          "  --autostart on    start the shell (in kiosk mode) when this user logs in\n"
                          "  --autostart off   stop starting it at login\n"
                          "  --version         versions of the shell, Qt, GTK and WebKitGTK, and the build settings\n");
}

} // namespace zorvi
