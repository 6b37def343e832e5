#include "preview/escpos_interpreter.h"

#include <QStringList>

#include <algorithm>

namespace zorvi {

int ReceiptLine::columns() const
{
    int total = 0;
    for (const ReceiptCell &cell : cells)
        total += cell.widthScale;
    return total;
}

int ReceiptLine::heightScale() const
{
    int tallest = 1;
    for (const ReceiptCell &cell : cells)
        tallest = std::max<int>(tallest, cell.heightScale);
    return tallest;
}

QString ReceiptLine::characters() const
{
    QString text;
    text.reserve(qsizetype(cells.size()));
    for (const ReceiptCell &cell : cells)
        text.append(QChar(cell.character));
    return text;
}

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t GS = 0x1D;
constexpr std::uint8_t FS = 0x1C;
constexpr std::uint8_t DLE = 0x10;

// Length in bytes of a command we recognise but do not draw, so that its parameters end up in its
// note instead of being printed as stray characters. 0 when the command is not known at all.
// A result beyond the end of the job means the command is incomplete.
qsizetype foreignCommandLength(QByteArrayView job, qsizetype at)
{
    const qsizetype remaining = job.size() - at;
    auto byteAt = [&](qsizetype offset) -> int {
        return at + offset < job.size() ? std::uint8_t(job[at + offset]) : -1;
    };
    auto word = [&](qsizetype offset) -> qsizetype {
        const int low = byteAt(offset), high = byteAt(offset + 1);
        return low < 0 || high < 0 ? -1 : qsizetype(low) + 256 * qsizetype(high);
    };
    const qsizetype beyond = remaining + 1;
    const int lead = byteAt(0);
    const int code = byteAt(1);
    if (code < 0)
        return beyond;

    if (lead == ESC) {
        switch (code) {
        case '2': case 'L': case 'S': case 'i': case 'm': case 'v': case '<':
            return 2;
        case ' ': case '%': case '-': case '3': case '=': case '?': case 'G': case 'J': case 'K':
        case 'M': case 'R': case 'T': case 'U': case 'V': case 'r': case 't': case 'u': case '{':
        case 'e':
            return 3;
        case '\\': case 'c':
            return 4;
        case 'p':
            return 5;
        case 'W':
            return 10;
        case 'D': { // tab positions, ended by NUL
            for (qsizetype offset = 2; offset < std::min<qsizetype>(remaining, 35); ++offset)
                if (byteAt(offset) == 0)
                    return offset + 1;
            return remaining >= 35 ? 35 : beyond;
        }
        case '*': { // bit image: m nL nH and columns of 1 or 3 bytes
            const int mode = byteAt(2);
            const qsizetype dots = word(3);
            if (mode < 0 || dots < 0)
                return beyond;
            return 5 + dots * (mode >= 32 ? 3 : 1);
        }
        default:
            return 0;
        }
    }
    if (lead == GS) {
        switch (code) {
        case ':':
            return 2;
        case '/': case 'B': case 'H': case 'I': case 'a': case 'b': case 'f': case 'h': case 'r':
        case 'w': case 'E':
            return 3;
        case '$': case 'L': case 'P': case 'W': case '\\':
            return 4;
        case '^':
            return 5;
        case '(': { // fn pL pH and pL + 256 pH bytes of data
            const qsizetype size = word(3);
            return size < 0 ? beyond : 5 + size;
        }
        case '*': {
            const int x = byteAt(2), y = byteAt(3);
            return x < 0 || y < 0 ? beyond : 4 + qsizetype(x) * y * 8;
        }
        case 'v': { // raster image: 0 m xL xH yL yH and xL..yH bytes
            if (byteAt(2) >= 0 && byteAt(2) != '0')
                return 0;
            const qsizetype width = word(4), height = word(6);
            return width < 0 || height < 0 ? beyond : 8 + width * height;
        }
        case 'k': { // barcode: either NUL-ended data or a length byte
            const int system = byteAt(2);
            if (system < 0)
                return beyond;
            if (system <= 6) {
                for (qsizetype offset = 3; offset < remaining; ++offset)
                    if (byteAt(offset) == 0)
                        return offset + 1;
                return beyond;
            }
            const int length = byteAt(3);
            return length < 0 ? beyond : 4 + length;
        }
        default:
            return 0;
        }
    }
    if (lead == FS) {
        switch (code) {
        case '&':
            return 2;
        case '!': case '-': case 'C': case 'W':
            return 3;
        case 'S': case 'p':
            return 4;
        default:
            return 0;
        }
    }
    if (lead == DLE) {
        switch (code) {
        case 0x04: case 0x05:
            return 3;
        case 0x14:
            return 5;
        default:
            return 0;
        }
    }
    return 0;
}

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
    Interpreter(QByteArrayView job, const EscPosOptions &options)
        : _job(job), _options(options)
    {
        _options.columns = std::max(1, _options.columns);
        _options.dotsPerColumn = std::max(1, _options.dotsPerColumn);
        _options.maxLines = std::max(1, _options.maxLines);
        _document.columns = _options.columns;
    }

    ReceiptDocument run()
    {
        while (_at < _job.size() && !_full)
            step();
        if (!_full && !_line.cells.empty())
            commitLine();
        if (_full)
            _document.bytesNotShown = _job.size() - _at;
        return std::move(_document);
    }

private:
    int byteAt(qsizetype offset) const
    {
        return _at + offset < _job.size() ? std::uint8_t(_job[_at + offset]) : -1;
    }

    void step()
    {
        const std::uint8_t byte = std::uint8_t(_job[_at]);
        switch (byte) {
        case 0x0A:
            commitLine();
            ++_at;
            return;
        case 0x0D: // carriage return: the line feed does the work on these printers
            ++_at;
            return;
        case 0x09:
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
        if (byte < 0x20 || byte == 0x7F) {
            foreign(byte == DLE ? foreignCommandLength(_job, _at) : 1);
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
        case '@':
            // Initialising clears the line not yet printed; notes stay so nothing is hidden.
            std::erase_if(_line.cells, [](const ReceiptCell &cell) { return !cell.marker; });
            _mode = {};
            _justification = ReceiptJustification::Left;
            _at += 2;
            return;
        case 'a':
            if (!need(3))
                return;
            switch (byteAt(2)) {
            case 0: case '0': _justification = ReceiptJustification::Left; break;
            case 1: case '1': _justification = ReceiptJustification::Centre; break;
            case 2: case '2': _justification = ReceiptJustification::Right; break;
            default: break; // printers ignore other values
            }
            _at += 3;
            return;
        case '!': {
            if (!need(3))
                return;
            const int mode = byteAt(2);
            _mode.bold = mode & 0x08;
            _mode.heightScale = mode & 0x10 ? 2 : 1;
            _mode.widthScale = mode & 0x20 ? 2 : 1;
            _at += 3;
            return;
        }
        case 'E':
            if (!need(3))
                return;
            _mode.bold = byteAt(2) & 0x01;
            _at += 3;
            return;
        case '$': {
            if (!need(4))
                return;
            const int dots = byteAt(2) + 256 * byteAt(3);
            moveTo(dots / _options.dotsPerColumn, dots < _options.columns * _options.dotsPerColumn);
            _at += 4;
            return;
        }
        case 'd': {
            if (!need(3))
                return;
            const int lines = byteAt(2);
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
        default:
            foreign(foreignCommandLength(_job, _at));
            return;
        }
    }

    void groupSeparator()
    {
        const int code = byteAt(1);
        if (code == '!') {
            if (!need(3))
                return;
            const int size = byteAt(2);
            const int width = (size >> 4) + 1, height = (size & 0x0F) + 1;
            if (width <= 8 && height <= 8) {
                _mode.widthScale = std::uint8_t(width);
                _mode.heightScale = std::uint8_t(height);
            }
            _at += 3;
            return;
        }
        if (code == 'V') {
            if (!need(3))
                return;
            const int function = byteAt(2);
            ReceiptLine::Kind kind;
            qsizetype length;
            switch (function) {
            case 0: case 48: kind = ReceiptLine::Kind::FullCut; length = 3; break;
            case 1: case 49: kind = ReceiptLine::Kind::PartialCut; length = 3; break;
            case 65: kind = ReceiptLine::Kind::FullCut; length = 4; break;
            case 66: kind = ReceiptLine::Kind::PartialCut; length = 4; break;
            case 97: case 98: case 103: case 104: foreign(4); return;
            default: foreign(3); return;
            }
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
        if (byteAt(1) == '.') { // leaving double-byte character mode: single bytes are all we draw
            _at += 2;
            return;
        }
        foreign(foreignCommandLength(_job, _at));
    }

    // True when the command of `length` bytes is complete; otherwise notes the rest of the job as
    // an incomplete command and consumes it.
    bool need(qsizetype length)
    {
        if (_at + length <= _job.size())
            return true;
        note(QStringLiteral("[incomplete %1]").arg(hexBytes(_job.sliced(_at))));
        _document.endsInsideCommand = true;
        _at = _job.size();
        return false;
    }

    void foreign(qsizetype length)
    {
        if (length <= 0)
            length = _at + 1 < _job.size() ? 2 : 1; // an unknown command byte after the prefix
        if (!need(length))
            return;
        note(QStringLiteral("[?%1]").arg(hexBytes(_job.sliced(_at, length))));
        ++_document.unknownCommands;
        _at += length;
    }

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
        if (_line.cells.empty())
            _line.justification = _justification;
        _line.cells.push_back(cell);
    }

    void tab()
    {
        const int target = (_line.columns() / 8 + 1) * 8;
        moveTo(target, target < _options.columns);
    }

    void moveTo(int column, bool onPaper)
    {
        if (!onPaper)
            return;
        ReceiptCell space;
        while (_line.columns() < column && !_full)
            add(space);
    }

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

ReceiptDocument interpretEscPos(QByteArrayView job, const EscPosOptions &options)
{
    return Interpreter(job, options).run();
}

} // namespace zorvi
