#include "app/app_platform.h"
#include "support/private_display.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtk/gtk.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

// The window and the web engine need a display and GTK on Qt's glib main loop.
int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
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
    zorvi::testing::PrivateDisplay display;
    if (!display.error().isEmpty() || !gtk_init_check()) {
        std::fprintf(stderr, "app tests: no display: %s\n", qPrintable(display.error()));
        return 1;
    }
    zorvi::prepareProcess();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
