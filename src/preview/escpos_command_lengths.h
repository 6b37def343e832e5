#pragma once

#include <QByteArrayView>

namespace zorvi {

// Length in bytes of the command at `at` in `job` when the preview recognises it without drawing it,
// so that its parameters end up in its note instead of being printed as stray characters. 0 when the
// command is not known at all; a length beyond the end of the job when the job cuts the command off.
qsizetype foreignCommandLength(QByteArrayView job, qsizetype at);

} // namespace zorvi
