/*
 * Plays an ESC/POS byte job through a printer model and builds a ReceiptDocument from it.
 * interpretEscPos runs one Interpreter. Its step() reads the byte at `_at` and hands it to a
 * per-prefix handler, and each handler moves `_at` past what it consumed. Characters and notes
 * pass through put() or note() to add(), which wraps lines. commitLine() and pushLine() append
 * finished lines until maxLines sets `_full`, which stops the run. Print mode and justification
 * persist across lines until a command changes them.
 */
#include "preview/escpos_interpreter.h"

#include "core/escpos/commands.h"
#include "preview/escpos_command_lengths.h"

#include <QStringList>

#include <algorithm>

namespace zorvi {

namespace {

using namespace escpos;

// Formats at most 8 bytes as uppercase two-digit hex joined by spaces, so a 10-byte slice reads as
// eight pairs followed by " +2 bytes".
QString hexBytes(QByteArrayView bytes)
{
    constexpr qsizetype shown = 8;
    QStringList parts;
    for (qsizetype i = 0; i < std::min(bytes.size(), shown); ++i)
        parts.append(QStringLiteral("%1").arg(std::uint8_t(bytes[i]), 2, 16, QLatin1Char('0')).toUpper());
    QString text = parts.join(QLatin1Char(' '));
    if (bytes.size() > shown)
        text += QStringLiteral(" +%1 bytes").arg(bytes.size() - shown);
    return text;
}

class Interpreter {
public:
    // `_job` is a view, so the caller's bytes must outlive the Interpreter.
    Interpreter(QByteArrayView job, const EscPosOptions &options)
        : _job(job), _options(options)
    {
        // Clamping to 1 keeps the division by dotsPerColumn defined and lets every line limit stop
        // the run.
        _options.columns = std::max(1, _options.columns);
        _options.dotsPerColumn = std::max(1, _options.dotsPerColumn);
        _options.maxLines = std::max(1, _options.maxLines);
        _document.columns = _options.columns;
    }

    // Must run once: it moves `_document` out.
    ReceiptDocument run()
    {
        while (_at < _job.size() && !_full)
            step();
        // A last line without a closing LF still appears.
        if (!_full && !_line.cells.empty())
            commitLine();
        if (_full)
            _document.bytesNotShown = _job.size() - _at;
        return std::move(_document);
    }

private:
    // Returns -1 past the end of the job, so no case label or range test matches a missing byte.
    int byteAt(qsizetype offset) const
    {
        return _at + offset < _job.size() ? std::uint8_t(_job[_at + offset]) : -1;
    }

    // LF, CR and HT advance `_at` here; the prefix handlers advance it themselves.
    void step()
    {
        const std::uint8_t byte = std::uint8_t(_job[_at]);
        switch (byte) {
        case LF:
            commitLine();
            ++_at;
            return;
        case CR: // the line feed does the work on these printers
            ++_at;
            return;
        case HT:
            tab();
            ++_at;
            return;
        case ESC:
            escape();
            return;
        case GS:
            groupSeparator();
            return;
        case FS:
            fileSeparator();
            return;
        default:
            break;
        }
        if (byte == DLE) {
            dataLinkEscape();
            return;
        }
        // Leftover control bytes and DEL become one-byte notes instead of glyphs.
        if (byte < 0x20 || byte == 0x7F) {
            foreign(1);
            return;
        }
        // Bytes 0x80-0x9F have no printable Latin-1 form.
        put(byte >= 0x80 && byte < 0xA0 ? u'\uFFFD' : char16_t(byte));
        ++_at;
    }

    void escape()
    {
        const int code = byteAt(1);
        switch (code) {
        case kInitializeCode:
            // Initialising clears the line not yet printed; notes stay so nothing is hidden.
            std::erase_if(_line.cells, [](const ReceiptCell &cell) { return !cell.marker; });
            _mode = {};
            _justification = ReceiptJustification::Left;
            _at += 2;
            return;
        case kJustificationCode:
            if (!need(3))
                return;
            switch (byteAt(2)) {
            case kJustifyLeft: case kJustifyLeftDigit: _justification = ReceiptJustification::Left; break;
            case kJustifyCentre: case kJustifyCentreDigit: _justification = ReceiptJustification::Centre; break;
            case kJustifyRight: case kJustifyRightDigit: _justification = ReceiptJustification::Right; break;
            default: break; // printers ignore other values
            }
            _at += 3;
            return;
        case kPrintModeCode: {
            if (!need(3))
                return;
            const int mode = byteAt(2);
            // The three flags are independent bits of one byte, so the mode set here replaces
            // bold, width and height all at once.
            _mode.bold = mode & kModeEmphasizedBit;
            _mode.heightScale = mode & kModeDoubleHeightBit ? 2 : 1;
            _mode.widthScale = mode & kModeDoubleWidthBit ? 2 : 1;
            _at += 3;
            return;
        }
        case kEmphasisCode:
            if (!need(3))
                return;
            _mode.bold = byteAt(2) & 0x01;
            _at += 3;
            return;
        case kAbsolutePositionCode: {
            if (!need(4))
                return;
            // The position is little-endian in dots. With 12 dots per column, 300 dots lands on
            // column 25. A position at or past 48 × 12 = 576 dots is dropped.
            const int dots = byteAt(2) + 256 * byteAt(3);
            moveTo(dots / _options.dotsPerColumn, dots < _options.columns * _options.dotsPerColumn);
            _at += 4;
            return;
        }
        case kFeedLinesCode: {
            if (!need(3))
                return;
            const int lines = byteAt(2);
            // n = 0 only ends pending text. For n ≥ 1, the first commit flushes the current line
            // and the rest add blank lines, stopping early once the document is full.
            if (lines == 0) {
                if (!_line.cells.empty())
                    commitLine();
            } else {
                for (int i = 0; i < lines && !_full; ++i)
                    commitLine();
            }
            _at += 3;
            return;
        }
        case kDrawerKickCode: {
            if (!need(5))
                return;
            // Both time bytes count in 2 ms units, so 25 shows as 50 ms.
            const int on = byteAt(3) * 2, off = byteAt(4) * 2;
            note(QStringLiteral("[drawer kick %1 %2/%3 ms]").arg(drawerPin(byteAt(2))).arg(on).arg(off));
            _at += 5;
            return;
        }
        default:
            foreign(foreignCommandLength(_job, _at));
            return;
        }
    }

    // The real-time commands a printer acts on at once: they never reach the paper.
    void dataLinkEscape()
    {
        const int code = byteAt(1);
        // A missing third byte reads as -1 and fails the range test, so it falls through to the
        // unknown-command path.
        if (code == EOT && byteAt(2) >= kStatusPrinter && byteAt(2) <= kStatusPaperSensor) {
            note(QStringLiteral("[status %1]").arg(byteAt(2)));
            _at += 3;
            return;
        }
        if (code == DC4 && byteAt(2) == kRealTimePulseFunction) {
            if (!need(5))
                return;
            // The time byte counts in 100 ms units.
            note(QStringLiteral("[drawer pulse %1 %2 ms]").arg(drawerPin(byteAt(3))).arg(byteAt(4) * 100));
            _at += 5;
            return;
        }
        foreign(foreignCommandLength(_job, _at));
    }

    static QString drawerPin(int pin)
    {
        switch (pin) {
        case kDrawerPin2: case kDrawerPin2Digit: return QStringLiteral("pin 2");
        case kDrawerPin5: case kDrawerPin5Digit: return QStringLiteral("pin 5");
        default: return QStringLiteral("pin ?%1").arg(pin);
        }
    }

    void groupSeparator()
    {
        const int code = byteAt(1);
        if (code == kCharacterSizeCode) {
            if (!need(3))
                return;
            const int size = byteAt(2);
            // The high nibble gives the width minus one and the low nibble the height minus one,
            // so 0x11 means 2 × 2. A scale above 8 is ignored, but the command is still consumed.
            const int width = (size >> 4) + 1, height = (size & 0x0F) + 1;
            if (width <= 8 && height <= 8) {
                _mode.widthScale = std::uint8_t(width);
                _mode.heightScale = std::uint8_t(height);
            }
            _at += 3;
            return;
        }
        if (code == kCutCode) {
            if (!need(3))
                return;
            const int function = byteAt(2);
            ReceiptLine::Kind kind;
            qsizetype length;
            switch (function) {
            // Function B carries one more parameter byte, which is consumed but not used, hence a
            // length of 4.
            case kCutFullA: case kCutFullADigit: kind = ReceiptLine::Kind::FullCut; length = 3; break;
            case kCutPartialA: case kCutPartialADigit: kind = ReceiptLine::Kind::PartialCut; length = 3; break;
            case kCutFullB: kind = ReceiptLine::Kind::FullCut; length = 4; break;
            case kCutPartialB: kind = ReceiptLine::Kind::PartialCut; length = 4; break;
            // Functions C and D stay notes: the preview models the cuts of A and B only.
            case kCutFullC: case kCutPartialC: case kCutFullD: case kCutPartialD: foreign(4); return;
            default: foreign(3); return;
            }
            // need(3) has passed, so this only catches the fourth byte of function B.
            if (!need(length))
                return;
            cut(kind);
            _at += length;
            return;
        }
        foreign(foreignCommandLength(_job, _at));
    }

    void fileSeparator()
    {
        // Any other FS command becomes a note.
        if (byteAt(1) == kSingleByteCharactersCode) { // single bytes are all the preview draws
            _at += 2;
            return;
        }
        foreign(foreignCommandLength(_job, _at));
    }

    // True when the command of `length` bytes is complete; otherwise notes the rest of the job as
    // an incomplete command and consumes it.
    bool need(qsizetype length)
    {
        // On failure `_at` jumps to the end, so run()'s loop stops after this call.
        if (_at + length <= _job.size())
            return true;
        note(QStringLiteral("[incomplete %1]").arg(hexBytes(_job.sliced(_at))));
        _document.endsInsideCommand = true;
        _at = _job.size();
        return false;
    }

    void foreign(qsizetype length)
    {
        // A zero length from foreignCommandLength covers the prefix plus one byte, or only the
        // prefix when it is the job's last byte.
        if (length <= 0)
            length = _at + 1 < _job.size() ? 2 : 1; // an unknown command byte after the prefix
        if (!need(length))
            return;
        note(QStringLiteral("[?%1]").arg(hexBytes(_job.sliced(_at, length))));
        ++_document.unknownCommands;
        _at += length;
    }

    // Marker cells are always one column wide and not bold, so a long note wraps like text.
    void note(const QString &text)
    {
        for (QChar character : text) {
            ReceiptCell cell;
            cell.character = character.unicode();
            cell.marker = true;
            add(cell);
        }
    }

    void put(char16_t character)
    {
        ReceiptCell cell;
        cell.character = character;
        cell.bold = _mode.bold;
        // Capping the width at the line width keeps any single cell within a line.
        cell.widthScale = std::uint8_t(std::min<int>(_mode.widthScale, _options.columns));
        cell.heightScale = _mode.heightScale;
        add(cell);
    }

    void add(const ReceiptCell &cell)
    {
        if (_full)
            return;
        // Like the printer, a character that no longer fits starts the next line.
        if (!_line.cells.empty() && _line.columns() + cell.widthScale > _options.columns) {
            commitLine();
            if (_full)
                return;
        }
        // A line takes the justification in force at its first cell; later ESC a commands affect
        // only the next line.
        if (_line.cells.empty())
            _line.justification = _justification;
        _line.cells.push_back(cell);
    }

    void tab()
    {
        // Moves to the next multiple of 8: column 5 goes to 8, and column 8 goes to 16. A stop at
        // or past the line width is ignored.
        const int target = (_line.columns() / 8 + 1) * 8;
        moveTo(target, target < _options.columns);
    }

    // Pads with plain one-column spaces. A column already passed is left alone, because nothing
    // moves back.
    void moveTo(int column, bool onPaper)
    {
        if (!onPaper)
            return;
        ReceiptCell space;
        while (_line.columns() < column && !_full)
            add(space);
    }

    // Pending text is flushed first, so the cut line follows it. The cut itself has no cells.
    void cut(ReceiptLine::Kind kind)
    {
        if (!_line.cells.empty())
            commitLine();
        if (_full)
            return;
        ReceiptLine line;
        line.kind = kind;
        pushLine(std::move(line));
    }

    void commitLine()
    {
        if (_line.cells.empty())
            _line.justification = _justification;
        pushLine(std::move(_line));
        _line = {};
    }

    // Once maxLines lines exist, `_full` is set and any later line is dropped.
    void pushLine(ReceiptLine &&line)
    {
        if (_full)
            return;
        _document.lines.push_back(std::move(line));
        if (int(_document.lines.size()) >= _options.maxLines)
            _full = true;
    }

    struct Mode {
        bool bold = false;
        std::uint8_t widthScale = 1;
        std::uint8_t heightScale = 1;
    };

    QByteArrayView _job;
    EscPosOptions _options;
    qsizetype _at = 0;
    ReceiptDocument _document;
    ReceiptLine _line;
    Mode _mode;
    ReceiptJustification _justification = ReceiptJustification::Left;
    bool _full = false;
};

} // namespace

// `options` are copied and clamped, so the caller's copy is untouched.
ReceiptDocument interpretEscPos(QByteArrayView job, const EscPosOptions &options)
{
    return Interpreter(job, options).run();
}

} // namespace zorvi
