#pragma once

#include <QDateTime>
#include <QStringList>

#include <iosfwd>

namespace zorvi::receipt {

enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

QString usageText();

// Runs `zorvi-receipt` with its arguments (without the program name). Order JSON comes from
// the named file or `in`; the raw bytes go to `-o FILE` or `out`; messages go to `err`.
// `now` is the date printed for an order without a readable `createdAt`.
int runReceiptTool(const QStringList &arguments, std::istream &in, std::ostream &out, std::ostream &err,
                   const QDateTime &now);

} // namespace zorvi::receipt
