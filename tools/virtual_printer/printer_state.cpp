/*
 * Keeps the virtual printer's settings and converts them to and from control words.
 * applyControlLine parses one command line into a PrinterState. description reports the state back
 * as words, and status reports it in the escpos status form used for answers. paperWord is the
 * single mapping from levels to words, shared by description and paperLevelNamed, so every paper
 * word the description prints is one the parser accepts.
 */
#include "printer_state.h"

#include <QStringList>

namespace zorvi {

using escpos::PaperLevel;

namespace {

// Every rejected line returns this same text, whichever part of the line was wrong.
const QString kUsageError = QStringLiteral(
    "error: expected paper ok|near-end|out|left BYTES, cover open|closed, online, offline, status on|off or refuse on|off");

QString paperWord(PaperLevel level)
{
    switch (level) {
    case PaperLevel::NearEnd: return QStringLiteral("near-end");
    case PaperLevel::Out: return QStringLiteral("out");
    // Ok, and any level not named above, reads as "ok".
    default: return QStringLiteral("ok");
    }
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

std::optional<bool> onOffNamed(const QString &word)
{
    if (word == u"on")
        return true;
    if (word == u"off")
        return false;
    return std::nullopt;
}

} // namespace

bool PrinterState::canPrint() const
{
    // NearEnd still prints; only Out, an open cover or the offline switch stop printing.
    return paper != PaperLevel::Out && !coverOpen && !offline;
}

escpos::PrinterStatus PrinterState::status() const
{
    escpos::PrinterStatus status;
    // Online is false whenever printing is blocked, so an open cover or empty roll also reports as
    // offline.
    status.online = canPrint();
    status.coverOpen = coverOpen;
    status.paper = paper;
    status.fault = escpos::PrinterFault::None;
    status.drawerPinHigh = false;
    return status;
}

QString PrinterState::description() const
{
    // For example, paper Ok with 500 bytes left reads "ok (500 bytes left)".
    const QString paperText = paperLeft ? QStringLiteral("%1 (%2 bytes left)").arg(paperWord(paper)).arg(*paperLeft)
                                        : paperWord(paper);
    return QStringLiteral("paper %1, cover %2, %3, status %4, refuse %5")
        .arg(paperText, coverOpen ? QStringLiteral("open") : QStringLiteral("closed"),
             offline ? QStringLiteral("offline") : QStringLiteral("online"), onOff(answersStatus),
             onOff(refusesConnections));
}

std::optional<PaperLevel> paperLevelNamed(const QString &word)
{
    for (PaperLevel level : {PaperLevel::Ok, PaperLevel::NearEnd, PaperLevel::Out})
        if (word == paperWord(level))
            return level;
    return std::nullopt;
}

QString applyControlLine(const QString &line, PrinterState &state)
{
    // simplified trims and collapses whitespace runs, so "  paper   out " splits into exactly two
    // words.
    const QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.size() == 1 && (words[0] == u"online" || words[0] == u"offline")) {
        state.offline = words[0] == u"offline";
        return {};
    }
    // Checked before the two-word rule because it has three words; a non-numeric or negative count
    // is rejected, while 0 is accepted.
    if (words.size() == 3 && words[0] == u"paper" && words[1] == u"left") {
        bool isNumber = false;
        const qint64 left = words[2].toLongLong(&isNumber);
        if (!isNumber || left < 0)
            return kUsageError;
        state.paperLeft = left;
        return {};
    }
    if (words.size() != 2)
        return kUsageError;
    const QString &setting = words[0], &value = words[1];
    if (setting == u"paper") {
        const std::optional<PaperLevel> level = paperLevelNamed(value);
        if (!level)
            return kUsageError;
        state.paper = *level;
        // Naming a level drops any byte countdown, so "paper left N" only takes effect when sent
        // after "paper ok".
        state.paperLeft.reset();
    } else if (setting == u"cover" && (value == u"open" || value == u"closed")) {
        state.coverOpen = value == u"open";
    } else if (setting == u"status" && onOffNamed(value)) {
        state.answersStatus = *onOffNamed(value);
    } else if (setting == u"refuse" && onOffNamed(value)) {
        state.refusesConnections = *onOffNamed(value);
    } else {
        return kUsageError;
    }
    return {};
}

} // namespace zorvi
