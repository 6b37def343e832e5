#pragma once

#include <QString>

namespace zorvi {

// `text` as one line of the diagnostics: control characters (C0, DEL, C1) and the two Unicode
// line separators are written as escapes (\n, \r, \t, \xNN, \uNNNN), so text from a page, a
// printer or an error cannot start a line that looks like one of the shell's own. Text without
// them comes back unchanged; backslashes are left alone.
QString oneLine(const QString &text);

} // namespace zorvi
