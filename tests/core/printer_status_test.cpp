/*
 * Checks the ESC/POS status code: the bytes of the four real-time status requests and of the
 * drawer kick, how readStatusAnswers turns one read of printer answers into a PrinterStatus, and
 * how problemText, canPrint and answered judge that status. Expected states start from healthy()
 * or from an empty PrinterStatus, and changed() applies a lambda to them, so each row names only
 * the fields it alters. A round-trip test encodes states with statusAnswer and reads them back,
 * which ties the encoder and the decoder to the same layout.
 */
#include "core/escpos/cash_drawer.h"
#include "core/escpos/printer_status.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zorvi;
using namespace zorvi::escpos;

namespace {

// Builds raw answer bytes from ints so that rows can be written as hex literals; each int is
// narrowed to char, which keeps its low byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray raw;
    for (int value : values)
        raw.append(char(value));
    return raw;
}

// A healthy printer: online, drawer pin low, cover closed, no error, paper loaded.
PrinterStatus healthy()
{
    return {.online = true, .coverOpen = false, .paper = PaperLevel::Ok, .fault = PrinterFault::None, .drawerPinHigh = false};
}

// Takes the status by value, so the lambda edits a copy and the base status passed in is left as
// it was.
PrinterStatus changed(PrinterStatus status, const std::function<void(PrinterStatus &)> &change)
{
    change(status);
    return status;
}

// Starts from healthy(), so a row lists only what differs from a working printer.
PrinterStatus with(const std::function<void(PrinterStatus &)> &change)
{
    return changed(healthy(), change);
}

// Starts from a default PrinterStatus, the not-answered state. It serves rows where only some
// answers arrive and every field those answers do not cover stays unknown.
PrinterStatus unknownBut(const std::function<void(PrinterStatus &)> &change)
{
    return changed(PrinterStatus{}, change);
}

} // namespace

// The table below reads each answer by its position, so the requests must go out as 1, 2, 3, 4 for
// the answers to line up with them.
TEST(PrinterStatus, RequestsAreTheFourRealTimeStatusCommandsInOrder)
{
    EXPECT_EQ(statusRequests(), (ByteList{0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x03, 0x10, 0x04, 0x04}));
    EXPECT_EQ(drawerKick(), (ByteList{0x1B, 0x70, 0x00, 0x19, 0xFA}));
}

TEST(PrinterStatus, AnswersToStatesTable)
{
    // One case: the bytes a read delivers, the state they must decode to, the problem text shown
    // for that state and whether printing is allowed.
    struct Row {
        const char *what;
        QByteArray answers;
        PrinterStatus status;
        QString problem;
        bool canPrint;
    };
    // Rows also fix the order in which problems are named: paper out before cover open, offline
    // before an unrecoverable error, and paper near end before a recoverable error. A read that
    // ends early fills only the fields its answers cover. Bytes that break the fixed bits, and a
    // leading automatic status packet, are skipped rather than taken as answers.
    const Row rows[] = {
        {"healthy", bytes({0x12, 0x12, 0x12, 0x12}), healthy(), u""_qs, true},
        {"drawer pin high", bytes({0x16, 0x12, 0x12, 0x12}), with([](auto &s) { s.drawerPinHigh = true; }), u""_qs, true},
        {"offline", bytes({0x1A, 0x12, 0x12, 0x12}), with([](auto &s) { s.online = false; }), u"offline"_qs, false},
        {"cover open takes the printer offline", bytes({0x1A, 0x16, 0x12, 0x12}),
         with([](auto &s) { s.online = false; s.coverOpen = true; }), u"cover open"_qs, false},
        {"paper out on every sensor", bytes({0x1A, 0x32, 0x12, 0x72}),
         with([](auto &s) { s.online = false; s.paper = PaperLevel::Out; }), u"out of paper"_qs, false},
        {"paper out and cover open: paper first", bytes({0x1A, 0x36, 0x12, 0x72}),
         with([](auto &s) { s.online = false; s.coverOpen = true; s.paper = PaperLevel::Out; }), u"out of paper"_qs, false},
        {"stopped by paper end although the roll sensor says loaded", bytes({0x1A, 0x32, 0x12, 0x12}),
         with([](auto &s) { s.online = false; s.paper = PaperLevel::Out; }), u"out of paper"_qs, false},
        {"near end prints", bytes({0x12, 0x12, 0x12, 0x1E}), with([](auto &s) { s.paper = PaperLevel::NearEnd; }),
         u"paper near end"_qs, true},
        {"near end and end bits both set", bytes({0x12, 0x12, 0x12, 0x7E}), with([](auto &s) { s.paper = PaperLevel::Out; }),
         u"out of paper"_qs, false},
        {"one near end bit", bytes({0x12, 0x12, 0x12, 0x16}), with([](auto &s) { s.paper = PaperLevel::NearEnd; }),
         u"paper near end"_qs, true},
        {"one end bit", bytes({0x12, 0x12, 0x12, 0x52}), with([](auto &s) { s.paper = PaperLevel::Out; }),
         u"out of paper"_qs, false},
        {"autocutter error", bytes({0x12, 0x52, 0x1A, 0x12}), with([](auto &s) { s.fault = PrinterFault::Recoverable; }),
         u"recoverable error"_qs, true},
        {"automatically recoverable error", bytes({0x12, 0x52, 0x52, 0x12}),
         with([](auto &s) { s.fault = PrinterFault::Recoverable; }), u"recoverable error"_qs, true},
        {"unrecoverable error wins over recoverable", bytes({0x1A, 0x52, 0x7A, 0x12}),
         with([](auto &s) { s.online = false; s.fault = PrinterFault::Unrecoverable; }), u"offline"_qs, false},
        {"unrecoverable error while online", bytes({0x12, 0x12, 0x32, 0x12}),
         with([](auto &s) { s.fault = PrinterFault::Unrecoverable; }), u"unrecoverable error"_qs, false},
        {"near end named before an error", bytes({0x12, 0x12, 0x1A, 0x1E}),
         with([](auto &s) { s.paper = PaperLevel::NearEnd; s.fault = PrinterFault::Recoverable; }), u"paper near end"_qs, true},
        {"no answer", QByteArray(), PrinterStatus{}, u""_qs, true},
        {"only the first answer", bytes({0x1A}), unknownBut([](auto &s) { s.online = false; s.drawerPinHigh = false; }), u"offline"_qs, false},
        {"the first two answers", bytes({0x12, 0x32}),
         unknownBut([](auto &s) { s.online = true; s.drawerPinHigh = false; s.coverOpen = false; s.paper = PaperLevel::Out; }),
         u"out of paper"_qs, false},
        {"every byte breaks the fixed bits", bytes({0x00, 0x13, 0x10, 0x92, 0xFF, 0x02}), PrinterStatus{}, u""_qs, true},
        // An automatic status packet (first byte 0x1C: bits 0 and 1 clear) ahead of the answers.
        {"automatic status packet before the answers", bytes({0x1C, 0x00, 0x0C, 0x0F, 0x12, 0x12, 0x12, 0x72}),
         with([](auto &s) { s.paper = PaperLevel::Out; }), u"out of paper"_qs, false},
        {"garbage between the answers", bytes({0x12, 0x00, 0x16, 0xFF, 0x93, 0x12, 0x01, 0x12}),
         with([](auto &s) { s.coverOpen = true; }), u"cover open"_qs, false},
        // A second round in the same read is not read over the first.
        {"two rounds in one read", bytes({0x12, 0x12, 0x12, 0x1E, 0x1A, 0x36, 0x32, 0x72}),
         with([](auto &s) { s.paper = PaperLevel::NearEnd; }), u"paper near end"_qs, true},
    };
    for (const Row &row : rows) {
        const PrinterStatus status = readStatusAnswers(row.answers);
        EXPECT_EQ(status, row.status) << row.what;
        EXPECT_EQ(problemText(status), row.problem) << row.what;
        EXPECT_EQ(status.canPrint(), row.canPrint) << row.what;
        // answered() must be false exactly when the decoded state equals the default
        // PrinterStatus. The no-answer and all-garbage rows are such cases, and they still report
        // canPrint true and an empty problem.
        EXPECT_EQ(status.answered(), !(row.status == PrinterStatus{})) << row.what;
    }
}

TEST(PrinterStatus, AnswersOfAStateReadBackToIt)
{
    // One state for each kind of answer content; each must come back unchanged after encoding and
    // decoding.
    const PrinterStatus states[] = {
        healthy(),
        with([](auto &s) { s.drawerPinHigh = true; s.paper = PaperLevel::NearEnd; }),
        with([](auto &s) { s.online = false; s.coverOpen = true; }),
        with([](auto &s) { s.online = false; s.paper = PaperLevel::Out; }),
        with([](auto &s) { s.fault = PrinterFault::Recoverable; }),
        with([](auto &s) { s.online = false; s.fault = PrinterFault::Unrecoverable; }),
    };
    for (const PrinterStatus &state : states) {
        QByteArray answers;
        // statusAnswer returns an int, which is narrowed to char here; for requests 1 to 4 it
        // yields the answer byte.
        for (int request = 1; request <= 4; ++request)
            answers.append(char(statusAnswer(request, state)));
        EXPECT_EQ(readStatusAnswers(answers), state) << answers.toHex().toStdString();
    }
    // Request numbers outside 1 to 4 have no answer and give -1.
    EXPECT_EQ(statusAnswer(0, healthy()), -1);
    EXPECT_EQ(statusAnswer(5, healthy()), -1);
}
