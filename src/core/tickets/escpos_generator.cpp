#include "core/tickets/escpos_generator.h"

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
    ByteList out{0x1B, 0x24, 0x00, 0x00}; // ESC $ 0 0: left edge of the line
    if (m_align != styles.align) {
        // ESC a takes the digit characters "0", "1", "2".
        out.insert(out.end(), {0x1B, 0x61, 0x30 + int(styles.align)});
        m_align = styles.align;
    }
    out.insert(out.end(), {0x1B, 0x45, styles.bold ? 1 : 0});
    const int width = std::clamp(styles.width, 1, 8) - 1;
    const int height = std::clamp(styles.height, 1, 8) - 1;
    out.insert(out.end(), {0x1D, 0x21, (width << 4) | height});
    if (m_profile.supportsKanjiCancel)
        out.insert(out.end(), {0x1C, 0x2E}); // FS .: single-byte characters
    for (const QChar ch : text)
        out.push_back(ch.unicode() <= 0xFF ? ch.unicode() : '?');
    out.push_back(0x0A);
    return out;
}

ByteList EscPosGenerator::feed(int lines)
{
    return ByteList{0x1B, 0x64, std::clamp(lines, 0, 255)};
}

ByteList EscPosGenerator::cut()
{
    return ByteList{0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30};
}

} // namespace zorvi
