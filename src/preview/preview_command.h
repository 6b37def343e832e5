#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace zorvi {

// The "preview" command line: `<command> JOB.bin [--png OUT.png] [--text]` ("-" reads the job
// from standard input). `arguments` excludes the program name. Text goes to `out`, messages to
// `err`. Returns the exit code: 0 done, 1 job unreadable or picture not written, 2 bad arguments.
// --png needs a QGuiApplication (see useOffscreenRenderingPlatform).
int runPreviewCommand(const QStringList &arguments, QTextStream &out, QTextStream &err,
                      const QString &command = QStringLiteral("zorvi-preview"));

} // namespace zorvi
