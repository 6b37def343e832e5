#include "platform/app_platform.h"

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
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    // The application's preferences store lives in the configuration folder: never the user's.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    zorvi::prepareProcessForWebEngine();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
