/*
 * Turns styled text lines, feeds and cuts into ESC/POS byte lists. Each text call restates the
 * position, emphasis and size for its line. Justification is remembered in m_align and written
 * only when it changes, so lists from one generator must reach the printer in the order they were
 * made. feed and cut depend on no state.
 */
#include "core/tickets/escpos_generator.h"

#include "core/escpos/commands.h"

#include <algorithm>

namespace zorvi {

CapabilityProfile EscPosGenerator::loadDefaultProfile()
{
    return CapabilityProfile{QStringLiteral("default"), true};
}

EscPosGenerator::EscPosGenerator(PaperSize paper, CapabilityProfile profile) : m_paper(paper), m_profile(std::move(profile))
{
}

ByteList EscPosGenerator::text(const QString &text, const PosStyles &styles)
{
    using namespace escpos;
    ByteList out{ESC, kAbsolutePositionCode, 0, 0}; // the left edge of the line
    if (m_align != styles.align) {
        // The generator writes the digit characters.
        out.insert(out.end(), {ESC, kJustificationCode, kJustifyLeftDigit + int(styles.align)});
        m_align = styles.align;
    }
    out.insert(out.end(), {ESC, kEmphasisCode, styles.bold ? 1 : 0});
    const int width = std::clamp(styles.width, 1, 8) - 1;
    const int height = std::clamp(styles.height, 1, 8) - 1;
    // Sizes are clamped to 1–8 and stored as 0–7, width in the high nibble and height in the low
    // one: width 2 with height 2 gives 0x11.
    out.insert(out.end(), {GS, kCharacterSizeCode, (width << 4) | height});
    if (m_profile.supportsKanjiCancel)
        out.insert(out.end(), {FS, kSingleByteCharactersCode});
    for (const QChar ch : text)
        out.push_back(ch.unicode() <= 0xFF ? ch.unicode() : '?');
    out.push_back(LF);
    return out;
}

ByteList EscPosGenerator::feed(int lines)
{
    // Clamped to the range of the one-byte argument.
    return ByteList{escpos::ESC, escpos::kFeedLinesCode, std::clamp(lines, 0, 255)};
}

ByteList EscPosGenerator::cut()
{
    using namespace escpos;
    // The five line feeds carry the last printed line past the cutter before the cut.
    return ByteList{LF, LF, LF, LF, LF, GS, kCutCode, kCutFullADigit};
}

} // namespace zorvi
