#include "preview/escpos_command_lengths.h"

#include "core/escpos/commands.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace zorvi {

namespace {

using namespace escpos;

// The bytes of one command, from its prefix on, as far as the job has them.
class CommandBytes
{
public:
    CommandBytes(QByteArrayView job, qsizetype at) : m_job(job), m_at(at) {}

    // The byte at `offset`, or -1 past the end of the job.
    int at(qsizetype offset) const
    {
        return m_at + offset < m_job.size() ? std::uint8_t(m_job[m_at + offset]) : -1;
    }
    // The little-endian 16-bit number at `offset`, or -1 when the job ends inside it.
    qsizetype word(qsizetype offset) const
    {
        const int low = at(offset), high = at(offset + 1);
        return low < 0 || high < 0 ? -1 : qsizetype(low) + 256 * qsizetype(high);
    }
    qsizetype remaining() const { return m_job.size() - m_at; }
    // A length that says "cut off by the end of the job".
    qsizetype beyond() const { return remaining() + 1; }

private:
    QByteArrayView m_job;
    qsizetype m_at;
};

// Commands of a fixed length: the prefix, the codes that follow it, the length with both.
struct FixedLength {
    int prefix;
    std::string_view codes;
    qsizetype length;
};

constexpr FixedLength kFixedLengths[] = {
    {ESC, "2LSimv<", 2},
    {ESC, " %-3=?GJKMRTUVrtu{e", 3},
    {ESC, "\\c", 4},
    {ESC, "p", 5},
    {ESC, "W", 10},
    {GS, ":", 2},
    {GS, "/BHIabfhrwE", 3},
    {GS, "$LPW\\", 4},
    {GS, "^", 5},
    {FS, "&", 2},
    {FS, "!-CW", 3},
    {FS, "Sp", 4},
    {DLE, "\x04\x05", 3},
    {DLE, "\x14", 5},
};

// ESC D n1 ... NUL: at most 32 tab positions; a list without its NUL ends at the 32nd.
qsizetype tabPositionsLength(const CommandBytes &command)
{
    constexpr qsizetype longest = 35;
    for (qsizetype offset = 2; offset < std::min(command.remaining(), longest); ++offset)
        if (command.at(offset) == 0)
            return offset + 1;
    return command.remaining() >= longest ? longest : command.beyond();
}

// ESC * m nL nH: nL + 256 nH columns of one byte, or of three in the 24-dot modes (m >= 32).
qsizetype bitImageLength(const CommandBytes &command)
{
    const int mode = command.at(2);
    const qsizetype dots = command.word(3);
    if (mode < 0 || dots < 0)
        return command.beyond();
    return 5 + dots * (mode >= 32 ? 3 : 1);
}

// GS ( fn pL pH: pL + 256 pH bytes of parameters.
qsizetype functionBlockLength(const CommandBytes &command)
{
    const qsizetype size = command.word(3);
    return size < 0 ? command.beyond() : 5 + size;
}

// GS * x y: x * y * 8 bytes of image.
qsizetype definedBitImageLength(const CommandBytes &command)
{
    const int x = command.at(2), y = command.at(3);
    return x < 0 || y < 0 ? command.beyond() : 4 + qsizetype(x) * y * 8;
}

// GS v 0 m xL xH yL yH: width times height bytes of raster; only function "0" is known.
qsizetype rasterImageLength(const CommandBytes &command)
{
    if (command.at(2) >= 0 && command.at(2) != '0')
        return 0;
    const qsizetype width = command.word(4), height = command.word(6);
    return width < 0 || height < 0 ? command.beyond() : 8 + width * height;
}

// GS k m: systems 0 to 6 end their data with NUL, the others give its length in one byte.
qsizetype barcodeLength(const CommandBytes &command)
{
    const int system = command.at(2);
    if (system < 0)
        return command.beyond();
    if (system <= 6) {
        for (qsizetype offset = 3; offset < command.remaining(); ++offset)
            if (command.at(offset) == 0)
                return offset + 1;
        return command.beyond();
    }
    const int length = command.at(3);
    return length < 0 ? command.beyond() : 4 + length;
}

// Commands whose length is in their parameters.
struct MeasuredLength {
    int prefix;
    int code;
    qsizetype (*length)(const CommandBytes &);
};

constexpr MeasuredLength kMeasuredLengths[] = {
    {ESC, 'D', tabPositionsLength},
    {ESC, '*', bitImageLength},
    {GS, '(', functionBlockLength},
    {GS, '*', definedBitImageLength},
    {GS, 'v', rasterImageLength},
    {GS, 'k', barcodeLength},
};

} // namespace

qsizetype foreignCommandLength(QByteArrayView job, qsizetype at)
{
    const CommandBytes command(job, at);
    const int prefix = command.at(0);
    const int code = command.at(1);
    if (code < 0)
        return command.beyond();
    for (const FixedLength &fixed : kFixedLengths) {
        // No code is above 0x7F, so a byte that is one can match none.
        if (fixed.prefix == prefix && code < 0x80 && fixed.codes.find(char(code)) != std::string_view::npos)
            return fixed.length;
    }
    for (const MeasuredLength &measured : kMeasuredLengths) {
        if (measured.prefix == prefix && measured.code == code)
            return measured.length(command);
    }
    return 0;
}

} // namespace zorvi
