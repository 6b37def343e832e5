#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef ZORVI_TEST_GUI_APPLICATION
#include "preview/receipt_render.h"

#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// Every test program gets an application object: the core posts work to the event loop. Drawing
// receipts needs fonts, and fonts need a QGuiApplication (offscreen: no display is needed).
int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
#ifdef ZORVI_TEST_GUI_APPLICATION
    zorvi::useOffscreenRenderingPlatform();
#endif
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
