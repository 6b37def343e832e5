/*
 * Switches start at login by managing two files under the user's configuration folder: a symbolic
 * link to the packaged user unit in the graphical session's wants folder, and a copy of the
 * packaged autostart entry. Paths come from StartAtLoginFiles. setStartAtLogin always clears both
 * files first, so turning it on twice, or after a run that stopped halfway, starts from nothing.
 * Every failure throws through fail(), so the caller gets no list of the changes made before it,
 * although those changes stay on disk.
 */
#include "app/session/start_at_login.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace zorvi {

namespace {

constexpr const char *kUnitName = "zorvi-pos.service";
constexpr const char *kAutostartName = "zorvi-pos.desktop";
// The target that desktops run by systemd start with the graphical session.
constexpr const char *kSessionWants = "systemd/user/graphical-session.target.wants";

void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// A dangling link reports exists() as false because exists() follows the link, so isSymLink() is
// checked too. Without that check, a link to a removed package would never be cleared, and
// QFile::link would then refuse to replace it.
void removeIfPresent(const QString &path, QStringList &done)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    if (!QFile::remove(path))
        fail(QStringLiteral("cannot remove %1").arg(path));
    done << QStringLiteral("removed %1").arg(path);
}

// Creates every missing folder above path; mkpath also succeeds when the folder already exists.
void makeFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot create %1").arg(folder));
}

} // namespace

// programFolder is the bin folder of an install prefix. For /usr/bin the unit is
// /usr/lib/systemd/user/zorvi-pos.service and the entry is /usr/share/zorvi-pos/zorvi-pos.desktop;
// cleanPath folds the "..".
StartAtLoginFiles StartAtLoginFiles::installed(const QString &programFolder, const QString &configHome)
{
    const QDir prefix(programFolder + QStringLiteral("/.."));
    return {QDir::cleanPath(prefix.filePath(QStringLiteral("lib/systemd/user/") + QLatin1String(kUnitName))),
            QDir::cleanPath(prefix.filePath(QStringLiteral("share/zorvi-pos/") + QLatin1String(kAutostartName))), configHome};
}

QString StartAtLoginFiles::enabledUnitLink() const
{
    return QDir(configHome).filePath(QLatin1String(kSessionWants) + u'/' + QLatin1String(kUnitName));
}

QString StartAtLoginFiles::enabledAutostartEntry() const
{
    return QDir(configHome).filePath(QStringLiteral("autostart/") + QLatin1String(kAutostartName));
}

QStringList setStartAtLogin(bool on, const StartAtLoginFiles &files)
{
    QStringList done;
    removeIfPresent(files.enabledUnitLink(), done);
    removeIfPresent(files.enabledAutostartEntry(), done);
    if (!on)
        return done;
    // Both sources are checked before anything is written, so a missing package leaves start at
    // login off rather than half on.
    for (const QString &source : {files.unit, files.autostartEntry})
        if (!QFileInfo::exists(source))
            fail(QStringLiteral("%1 is missing: is the package installed?").arg(source));
    makeFolderOf(files.enabledUnitLink());
    // The link points at the packaged unit itself, so later changes to that file take effect
    // without enabling it again.
    if (!QFile::link(files.unit, files.enabledUnitLink()))
        fail(QStringLiteral("cannot link %1").arg(files.enabledUnitLink()));
    done << QStringLiteral("linked %1 -> %2").arg(files.enabledUnitLink(), files.unit);
    makeFolderOf(files.enabledAutostartEntry());
    if (!QFile::copy(files.autostartEntry, files.enabledAutostartEntry()))
        fail(QStringLiteral("cannot write %1").arg(files.enabledAutostartEntry()));
    done << QStringLiteral("wrote %1").arg(files.enabledAutostartEntry());
    return done;
}

} // namespace zorvi
