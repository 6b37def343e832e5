// One shell per user, with the shipped program: a second start hands over to the first and leaves,
// a shell killed outright blocks no later start, and the preferences folder is guarded as well as
// the web profile's.
#include "app/session/single_instance.h"
#include "support/wait_until.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

// The shell as shipped, on folders of the test's own.
struct Shell {
    explicit Shell(const QString &home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", home + "/data");
        environment.insert("XDG_CONFIG_HOME", home + "/config");
        environment.insert("XDG_CACHE_HOME", home + "/cache");
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZORVI_POS_BINARY), {});
    }
    ~Shell()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QString errors()
    {
        text += QString::fromUtf8(process.readAllStandardError());
        return text;
    }
    bool finished(int limitMs = 20000) { return waitUntil([&] { return process.state() == QProcess::NotRunning; }, limitMs); }

    QProcess process;
    QString text;
};

// The running shell answers on its socket (a stale socket file refuses connections).
bool answers(const QString &home)
{
    QLocalSocket socket;
    socket.connectToServer(home + "/data/Zorvi/zorvi-pos/" + SingleInstance::kSocketFileName);
    return socket.waitForConnected(1000);
}

} // namespace

TEST(OneInstance, ASecondStartBringsTheFirstToTheFrontAndAKilledShellLeavesNoStaleLock)
{
    QTemporaryDir home;
    Shell first(home.path());
    ASSERT_TRUE(waitUntil([&] { return answers(home.path()); })) << first.errors().toStdString();

    Shell second(home.path());
    ASSERT_TRUE(second.finished()) << second.errors().toStdString();
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0) << second.errors().toStdString();
    EXPECT_EQ(second.errors().trimmed(), "Zorvi POS: the shell already runs for this user; its window was brought to the front");
    ASSERT_TRUE(waitUntil([&] { return first.errors().contains("another start asked for this window"); }))
        << first.errors().toStdString();
    EXPECT_EQ(first.errors().count("Zorvi POS: another start asked for this window; bringing it to the front"), 1);

    first.process.kill();
    ASSERT_TRUE(first.finished());
    Shell third(home.path());
    ASSERT_TRUE(waitUntil([&] { return answers(home.path()); })) << third.errors().toStdString();
    EXPECT_EQ(third.process.state(), QProcess::Running);
    // The socket file the killed shell left was replaced: a later start reaches the new shell.
    Shell fourth(home.path());
    ASSERT_TRUE(fourth.finished()) << fourth.errors().toStdString();
    EXPECT_EQ(fourth.process.exitCode(), 0) << fourth.errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return third.errors().contains("another start asked for this window"); }));
}

// A shell on another data folder but the same preferences file is still a second shell.
TEST(OneInstance, AShellThatHoldsOnlyThePreferencesFolderBlocksAnotherStart)
{
    QTemporaryDir home;
    SingleInstance other({home.path() + "/config/Zorvi/zorvi-pos"});
    ASSERT_EQ(other.claim(), SingleInstance::Claim::first) << other.error().toStdString();

    Shell shell(home.path());
    ASSERT_TRUE(shell.finished()) << shell.errors().toStdString();
    EXPECT_EQ(shell.process.exitCode(), 1);
    EXPECT_TRUE(shell.errors().contains("Zorvi POS: another shell holds ")) << shell.errors().toStdString();
}
