#include "preview/receipt_render.h"

#include <QGuiApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// The receipt pictures need fonts, and fonts need a QGuiApplication; no display is needed.
int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    zorvi::useOffscreenRenderingPlatform();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
