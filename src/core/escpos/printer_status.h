#pragma once

#include "core/printer/byte_list.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a receipt printer says about itself through its real-time status answers (DLE EOT n).
namespace zorvi::escpos {

enum class PaperLevel { Unknown, Ok, NearEnd, Out };
enum class PrinterFault { Unknown, None, Recoverable, Unrecoverable };

// Each field stays unknown unless the answer that carries it was read.
struct PrinterStatus {
    std::optional<bool> online;
    std::optional<bool> coverOpen;
    PaperLevel paper = PaperLevel::Unknown;
    PrinterFault fault = PrinterFault::Unknown;
    std::optional<bool> drawerPinHigh;

    bool answered() const;
    // Unknown never stops a job: a printer that says nothing prints as it always did.
    bool canPrint() const;
    bool operator==(const PrinterStatus &) const = default;
};

// DLE EOT 1, 2, 3 and 4, in that order.
ByteList statusRequests();
// The bytes of one read after statusRequests(): bytes that are not status answers are skipped.
PrinterStatus readStatusAnswers(const QByteArray &answers);
// The byte a printer in `status` answers to DLE EOT `request` (1 to 4; -1 for others). Unknown
// fields answer as a healthy printer's; readStatusAnswers() reads the four back to `status`.
int statusAnswer(int request, const PrinterStatus &status);
// The worst problem, as words for a log line or banner; empty when there is none.
QString problemText(const PrinterStatus &status);

} // namespace zorvi::escpos
