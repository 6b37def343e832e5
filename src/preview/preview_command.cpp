/*
 * Implements the preview command line. It parses arguments into a job path and output choices,
 * reads the whole job from a file or standard input, interprets it, then writes text to `out`
 * and/or a PNG. Usage errors return 2 and read or write failures return 1. Unknown or truncated
 * commands only add a warning on `err`, and the exit code stays 0.
 */
#include "preview/preview_command.h"

#include "preview/escpos_interpreter.h"
#include "preview/receipt_render.h"

#include <QFile>

namespace zorvi {

namespace {

QString usage(const QString &command)
{
    return QStringLiteral(
               "usage: %1 JOB.bin [--png OUT.png] [--text]\n"
               "Shows the receipt that the ESC/POS job JOB.bin (\"-\" for standard input) prints:\n"
               "  --png OUT.png  draw the paper (576 dots wide) into OUT.png\n"
               "  --text         write the paper as 48-column text to standard output\n")
        .arg(command);
}

} // namespace

int runPreviewCommand(const QStringList &arguments, QTextStream &out, QTextStream &err, const QString &command)
{
    QString jobPath, pngPath;
    bool text = false, jobGiven = false;
    // Every argument error prints the reason and then the usage text, and gives exit code 2.
    auto bad = [&](const QString &reason) {
        err << command << ": " << reason << "\n" << usage(command);
        err.flush();
        return 2;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Help returns at once, even if other arguments are bad.
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            out << usage(command);
            out.flush();
            return 0;
        } else if (argument == QLatin1String("--text")) {
            text = true;
        } else if (argument == QLatin1String("--png")) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
                return bad(QStringLiteral("--png needs a file name"));
            pngPath = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--png="))) {
            pngPath = argument.mid(6);
            if (pngPath.isEmpty())
                return bad(QStringLiteral("--png needs a file name"));
        } else if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            return bad(QStringLiteral("unknown option %1").arg(argument));
        } else if (jobGiven) {
            return bad(QStringLiteral("one job file only"));
        } else {
            jobPath = argument;
            jobGiven = true;
        }
    }
    // An empty job argument counts as no job.
    if (!jobGiven || jobPath.isEmpty())
        return bad(QStringLiteral("no job file given"));
    if (!text && pngPath.isEmpty())
        return bad(QStringLiteral("say what to make: --png OUT.png and/or --text"));

    QFile file;
    // "-" wraps the process's stdin, which QFile does not close on destruction.
    const bool opened = jobPath == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                     : (file.setFileName(jobPath), file.open(QIODevice::ReadOnly));
    if (!opened) {
        err << command << ": cannot read " << jobPath << ": " << file.errorString() << "\n";
        err.flush();
        return 1;
    }
    const QByteArray job = file.readAll();
    // readAll gives no failure result of its own, so the device error is checked afterwards.
    if (file.error() != QFileDevice::NoError) {
        err << command << ": cannot read " << jobPath << ": " << file.errorString() << "\n";
        err.flush();
        return 1;
    }

    // Default options are used, so the width is 48 columns.
    const ReceiptDocument document = interpretEscPos(job);
    // Text is written before the picture is attempted, so a PNG failure still leaves the text on
    // `out` but exits 1.
    if (text) {
        out << renderReceiptText(document);
        out.flush();
    }
    if (!pngPath.isEmpty()) {
        QString error;
        if (!writeReceiptPng(document, pngPath, &error)) {
            err << command << ": cannot write " << pngPath << ": " << error << "\n";
            err.flush();
            return 1;
        }
    }
    if (document.unknownCommands > 0 || document.endsInsideCommand) {
        err << command << ": " << document.unknownCommands << " command(s) not drawn (shown as [?..])"
            << (document.endsInsideCommand ? ", job ends inside a command" : "") << "\n";
        err.flush();
    }
    return 0;
}

} // namespace zorvi
