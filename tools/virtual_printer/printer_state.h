#pragma once

#include "core/escpos/printer_status.h"

#include <QString>

#include <optional>

namespace zorvi {

// What the virtual printer is set to be: its paper, cover and online switch, and how it treats
// callers (answering status or not, refusing connections). Set at start and by the control port.
struct PrinterState {
    escpos::PaperLevel paper = escpos::PaperLevel::Ok;
    bool coverOpen = false;
    bool offline = false;
    bool answersStatus = true;
    bool refusesConnections = false;
    // Job bytes the roll still prints before the paper runs out; none: the roll does not run out.
    std::optional<qint64> paperLeft;

    // A real printer stops printing, and goes offline, when the paper is out or the cover open.
    bool canPrint() const;
    escpos::PrinterStatus status() const;
    // The control words for each setting, e.g. "paper out, cover closed, online, status on, refuse off".
    QString description() const;
    bool operator==(const PrinterState &) const = default;
};

// "ok", "near-end" or "out".
std::optional<escpos::PaperLevel> paperLevelNamed(const QString &word);

// Applies one line of the control protocol ("paper out", "paper left 65536", "cover open", "offline",
// "status off"...).
// Returns an error text when the line is not a command; the state is then unchanged.
QString applyControlLine(const QString &line, PrinterState &state);

} // namespace zorvi
