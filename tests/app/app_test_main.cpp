#include "app/app_platform.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Widgets and the web engine need a QApplication; the engine must be prepared before it exists.
int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each test process gets its own data, cache and configuration folders: the engine's persistent profile must
    // neither touch the user's nor be shared by test processes running side by side.
    // A test that restarts the shell runs this binary again with ZORVI_TEST_HOME, so both runs share them.
    QTemporaryDir temporaryHome;
    const QString home = qEnvironmentVariableIsSet("ZORVI_TEST_HOME") ? qEnvironmentVariable("ZORVI_TEST_HOME")
                                                                       : temporaryHome.path();
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toUtf8());
    // The application's preferences store lives in the configuration folder: never the user's.
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    zorvi::prepareProcessForWebEngine();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
