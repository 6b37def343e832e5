#include "receipt_tool.h"

#include "preview/preview_command.h"
#include "preview/receipt_render.h"

#include <QGuiApplication>
#include <QTextStream>

#include <iostream>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // "preview JOB.bin --png OUT.png|--text" shows a rendered job; it needs fonts, so a GUI
    // application on the offscreen platform. Rendering bytes needs nothing of the kind.
    if (!arguments.isEmpty() && arguments.first() == u"preview") {
        zorvi::useOffscreenRenderingPlatform();
        QGuiApplication app(argc, argv);
        QTextStream out(stdout), err(stderr);
        return zorvi::runPreviewCommand(arguments.mid(1), out, err, QStringLiteral("zorvi-receipt preview"));
    }

    std::ios::sync_with_stdio(false);
    return zorvi::receipt::runReceiptTool(arguments, std::cin, std::cout, std::cerr, QDateTime::currentDateTime());
}
