#include "platform/app_platform.h"

#include <QApplication>
#include <QStandardPaths>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Widgets and the web engine need a QApplication; the engine must be prepared before it exists.
int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keeps the engine's profile out of the user's real data directory.
    QStandardPaths::setTestModeEnabled(true);
    zorvi::prepareProcessForWebEngine();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
