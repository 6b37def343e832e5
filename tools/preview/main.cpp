// zorvi-preview JOB.bin --png OUT.png | --text: shows a receipt job without a printer.
#include "preview/preview_command.h"
#include "preview/receipt_render.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    zorvi::useOffscreenRenderingPlatform();
    QGuiApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    return zorvi::runPreviewCommand(arguments, out, err);
}
