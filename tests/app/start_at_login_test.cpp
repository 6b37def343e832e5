// Start at login: the packaged unit and autostart entry (read here, since no systemd manager runs
// on the test machines to start them), and turning them on and off for a user.
#include "app/session/start_at_login.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorvi;

namespace {

// "Section/Key" -> value, for the plain key files that systemd and XDG desktop entries are.
QMap<QString, QString> readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + path.toStdString());
    QMap<QString, QString> keys;
    QString section;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            keys.insert(section + u'/' + line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

const QString kPackaging = QStringLiteral(ZORVI_SOURCE_DIR "/packaging/");

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(StartAtLogin, TheUnitRestartsACrashedShellWithinAStartLimitAndLogsToTheJournal)
{
    const auto unit = readKeyFile(kPackaging + "zorvi-pos.service");
    // Not `always`: a shell closed on purpose, or a second start that handed over, exits with 0.
    EXPECT_EQ(unit.value("Service/Restart"), "on-failure");
    EXPECT_GT(unit.value("Service/RestartSec").toInt(), 0);
    // The start limit belongs to [Unit]; in [Service] systemd ignores it.
    EXPECT_GT(unit.value("Unit/StartLimitBurst").toInt(), 1);
    // The burst of restarts fits in the interval, so a shell that crashes at once does trip it.
    EXPECT_GE(unit.value("Unit/StartLimitIntervalSec").toInt(),
              unit.value("Service/RestartSec").toInt() * unit.value("Unit/StartLimitBurst").toInt());
    EXPECT_FALSE(unit.contains("Service/StartLimitBurst"));
    EXPECT_EQ(unit.value("Service/ExecStart"), "/usr/bin/zorvi-pos --kiosk");
    EXPECT_EQ(unit.value("Service/SyslogIdentifier"), "zorvi-pos");
    EXPECT_EQ(unit.value("Service/StandardError"), "journal");
    EXPECT_EQ(unit.value("Unit/PartOf"), "graphical-session.target");
    EXPECT_EQ(unit.value("Install/WantedBy"), "graphical-session.target");

    const auto entry = readKeyFile(kPackaging + "zorvi-pos-autostart.desktop");
    EXPECT_EQ(entry.value("Desktop Entry/Exec"), "zorvi-pos --kiosk");
    // Where systemd runs the session the unit starts the shell, not a second, unsupervised start.
    EXPECT_EQ(entry.value("Desktop Entry/X-systemd-skip"), "true");
    EXPECT_EQ(entry.value("Desktop Entry/X-GNOME-HiddenUnderSystemd"), "true");
}

TEST(StartAtLogin, TurnsOnAndOffForTheUserAndSaysWhatIsMissing)
{
    QTemporaryDir root;
    const QString prefix = root.path() + "/usr";
    const StartAtLoginFiles files = StartAtLoginFiles::installed(prefix + "/bin", root.path() + "/home/.config");
    EXPECT_EQ(files.unit, prefix + "/lib/systemd/user/zorvi-pos.service");
    EXPECT_EQ(files.autostartEntry, prefix + "/share/zorvi-pos/zorvi-pos.desktop");

    try {
        setStartAtLogin(true, files);
        FAIL() << "expected the missing package files to be named";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), (files.unit + " is missing: is the package installed?").toStdString().c_str());
    }
    writeFile(files.unit, "[Unit]\n");
    writeFile(files.autostartEntry, "[Desktop Entry]\nExec=zorvi-pos --kiosk\n");

    const QString link = root.path() + "/home/.config/systemd/user/graphical-session.target.wants/zorvi-pos.service";
    const QString entry = root.path() + "/home/.config/autostart/zorvi-pos.desktop";
    EXPECT_EQ(setStartAtLogin(true, files), QStringList({"linked " + link + " -> " + files.unit, "wrote " + entry}));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), files.unit);
    EXPECT_EQ(readKeyFile(entry).value("Desktop Entry/Exec"), "zorvi-pos --kiosk");
    // Turning it on again replaces what is there.
    EXPECT_EQ(setStartAtLogin(true, files).size(), 4);

    EXPECT_EQ(setStartAtLogin(false, files), QStringList({"removed " + link, "removed " + entry}));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_EQ(setStartAtLogin(false, files), QStringList{});
}
