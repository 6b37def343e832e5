#pragma once

#include "preview/receipt_document.h"

#include <QByteArrayView>

namespace zorvi {

struct EscPosOptions {
    int columns = 48;       // characters of the normal font on one line (80 mm paper)
    int dotsPerColumn = 12; // ESC $ positions are given in dots
    // A job of nothing but line feeds could otherwise grow the document without bound.
    int maxLines = 20000;
};

// Plays a job through a model of a receipt printer in standard mode. Understands the commands our
// tickets and test pages are made of (ESC @, ESC a, ESC !, ESC E, ESC $, ESC d, GS !, GS V, FS .,
// LF, CR, HT); status requests (DLE EOT n) and drawer pulses (ESC p, DLE DC4 1) show as markers such
// as "[status 1]" or "[drawer kick pin 2 50/500 ms]"; any other command becomes a visible "[?1B 74 10]" note at its place, a command cut
// off by the end of the job an "[incomplete 1B 61]" note. Never fails, whatever the bytes.
ReceiptDocument interpretEscPos(QByteArrayView job, const EscPosOptions &options = {});

} // namespace zorvi
