/*
 * Builds the four real-time status requests, decodes the printer's one-byte answers into a
 * PrinterStatus, and encodes a status back into answers. readStatusAnswers() keeps only bytes with
 * the fixed status-answer bit pattern and hands the n-th such byte to the reader for the n-th
 * entry of kRequestOrder, so answers must arrive in request order. statusAnswer() sets the same
 * bits the readers test, so answers for known fields read back to them. problemText() checks
 * problems in a fixed rank and returns the first it finds.
 */
#include "core/escpos/printer_status.h"

#include "core/escpos/commands.h"

#include <array>

namespace zorvi::escpos {
namespace {

const QString kOutOfPaperText = QStringLiteral("out of paper");
const QString kCoverOpenText = QStringLiteral("cover open");
const QString kOfflineText = QStringLiteral("offline");
const QString kPaperNearEndText = QStringLiteral("paper near end");
const QString kUnrecoverableErrorText = QStringLiteral("unrecoverable error");
const QString kRecoverableErrorText = QStringLiteral("recoverable error");

// Sets both the order of requests sent and the order in which answers are matched to readers, so
// the two always agree.
constexpr std::array<int, 4> kRequestOrder{kStatusPrinter, kStatusOfflineCause, kStatusErrorCause, kStatusPaperSensor};

// Every status answer has bits 1 and 4 set and bits 0 and 7 clear; automatic status packets and
// other answers break that pattern, so they can be told apart in the same stream.
constexpr int kFixedBitsMask = 0x93;
// Example: 0x12 & 0x93 is 0x12 and passes; 0x16, with the drawer pin bit, also passes because 0x04
// lies outside the mask; 0x92 fails on bit 7.
constexpr int kFixedBitsValue = 0x12;

constexpr int kDrawerPinBit = 0x04;
constexpr int kOfflineBit = 0x08;
constexpr int kCoverOpenBit = 0x04;
constexpr int kStoppedByPaperEndBit = 0x20;
constexpr int kAutocutterErrorBit = 0x08;
constexpr int kUnrecoverableErrorBit = 0x20;
constexpr int kAutoRecoverableErrorBit = 0x40;
constexpr int kPaperNearEndBits = 0x0C;
constexpr int kPaperEndBits = 0x60;

bool isStatusAnswer(int byte)
{
    return (byte & kFixedBitsMask) == kFixedBitsValue;
}

void readPrinterAnswer(int byte, PrinterStatus &status)
{
    status.online = (byte & kOfflineBit) == 0;
    status.drawerPinHigh = (byte & kDrawerPinBit) != 0;
}

void readOfflineCause(int byte, PrinterStatus &status)
{
    status.coverOpen = (byte & kCoverOpenBit) != 0;
    // Only ever sets Out; the paper sensor answer, read later, decides the other levels.
    if (byte & kStoppedByPaperEndBit)
        status.paper = PaperLevel::Out;
}

void readErrorCause(int byte, PrinterStatus &status)
{
    // Unrecoverable wins when both kinds of error bit are set.
    if (byte & kUnrecoverableErrorBit)
        status.fault = PrinterFault::Unrecoverable;
    else if (byte & (kAutocutterErrorBit | kAutoRecoverableErrorBit))
        status.fault = PrinterFault::Recoverable;
    else
        status.fault = PrinterFault::None;
}

// The printer stopped by paper end (DLE EOT 2) is out whatever the roll sensor says.
void readPaperSensor(int byte, PrinterStatus &status)
{
    // Out taken from the offline cause, which is read earlier, is kept even when this byte shows
    // paper.
    if (status.paper == PaperLevel::Out || (byte & kPaperEndBits))
        status.paper = PaperLevel::Out;
    else if (byte & kPaperNearEndBits)
        status.paper = PaperLevel::NearEnd;
    else
        status.paper = PaperLevel::Ok;
}

} // namespace

bool PrinterStatus::answered() const
{
    // The optionals count here when they hold a value, false included, because || tests whether
    // they are set.
    return online || coverOpen || paper != PaperLevel::Unknown || fault != PrinterFault::Unknown || drawerPinHigh;
}

bool PrinterStatus::canPrint() const
{
    // An empty optional compares unequal to both true and false, so an unknown online or cover
    // state never blocks printing.
    return online != false && coverOpen != true && paper != PaperLevel::Out && fault != PrinterFault::Unrecoverable;
}

ByteList statusRequests()
{
    ByteList requests;
    for (int n : kRequestOrder)
        requests.insert(requests.end(), {DLE, EOT, n});
    return requests;
}

PrinterStatus readStatusAnswers(const QByteArray &answers)
{
    PrinterStatus status;
    std::size_t next = 0;
    for (char raw : answers) {
        const int byte = static_cast<unsigned char>(raw);
        if (!isStatusAnswer(byte))
            continue;
        switch (kRequestOrder[next]) {
        case kStatusPrinter: readPrinterAnswer(byte, status); break;
        case kStatusOfflineCause: readOfflineCause(byte, status); break;
        case kStatusErrorCause: readErrorCause(byte, status); break;
        case kStatusPaperSensor: readPaperSensor(byte, status); break;
        }
        // Stops after the fourth answer and ignores later bytes; with fewer than four answers the
        // remaining fields stay unknown.
        if (++next == kRequestOrder.size())
            break;
    }
    return status;
}

int statusAnswer(int request, const PrinterStatus &status)
{
    // Starts from the fixed bits, so every answer built here passes isStatusAnswer().
    int answer = kFixedBitsValue;
    switch (request) {
    case kStatusPrinter:
        if (status.online == false)
            answer |= kOfflineBit;
        if (status.drawerPinHigh == true)
            answer |= kDrawerPinBit;
        return answer;
    case kStatusOfflineCause:
        if (status.coverOpen == true)
            answer |= kCoverOpenBit;
        if (status.paper == PaperLevel::Out)
            answer |= kStoppedByPaperEndBit;
        return answer;
    // A recoverable fault is sent as the auto-recoverable bit; the autocutter bit is never set.
    case kStatusErrorCause:
        if (status.fault == PrinterFault::Unrecoverable)
            answer |= kUnrecoverableErrorBit;
        else if (status.fault == PrinterFault::Recoverable)
            answer |= kAutoRecoverableErrorBit;
        return answer;
    case kStatusPaperSensor:
        // A roll that has ended has passed the near-end sensor too.
        if (status.paper == PaperLevel::Out)
            answer |= kPaperEndBits | kPaperNearEndBits;
        else if (status.paper == PaperLevel::NearEnd)
            answer |= kPaperNearEndBits;
        return answer;
    default:
        return -1;
    }
}

// The order of checks is the ranking: out of paper, cover open, offline, near end, unrecoverable
// fault, recoverable fault.
QString problemText(const PrinterStatus &status)
{
    if (status.paper == PaperLevel::Out)
        return kOutOfPaperText;
    if (status.coverOpen == true)
        return kCoverOpenText;
    if (status.online == false)
        return kOfflineText;
    if (status.paper == PaperLevel::NearEnd)
        return kPaperNearEndText;
    if (status.fault == PrinterFault::Unrecoverable)
        return kUnrecoverableErrorText;
    if (status.fault == PrinterFault::Recoverable)
        return kRecoverableErrorText;
    return {};
}

} // namespace zorvi::escpos
