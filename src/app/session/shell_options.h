#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zorvi {

// What the command line asks of the shell. A start without options is the ordinary window.
struct ShellOptions {
    bool kiosk = false;
    bool version = false;
    bool help = false;
    // --autostart on|off: turns start at login on or off for the current user, then exits.
    std::optional<bool> autostart;
    // Set when the command line cannot be read; the shell prints it with the usage and exits.
    QString error;

    static ShellOptions parse(const QStringList &arguments);
    static QString usage();
};

} // namespace zorvi
