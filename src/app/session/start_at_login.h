#pragma once

#include <QString>
#include <QStringList>

namespace zorvi {

// Start at login for the current user, in both ways a desktop may start programs: the packaged
// user unit, wanted by the graphical session (desktops whose session is run by systemd; the unit
// restarts a shell that crashed), and an XDG autostart entry (every other desktop; the entry
// tells systemd's session to leave it to the unit). Where both ran, the second start would only
// bring the first one's window to the front.
struct StartAtLoginFiles {
    // The packaged unit and autostart entry.
    QString unit;
    QString autostartEntry;
    // The user's configuration folder ($XDG_CONFIG_HOME).
    QString configHome;

    // Where the package puts them, found from the installed program's own folder.
    static StartAtLoginFiles installed(const QString &programFolder, const QString &configHome);
    QString enabledUnitLink() const;
    QString enabledAutostartEntry() const;
};

// Turns start at login on or off; returns one line per file written or removed. Throws
// std::runtime_error, saying which file, when one cannot be.
QStringList setStartAtLogin(bool on, const StartAtLoginFiles &files);

} // namespace zorvi
