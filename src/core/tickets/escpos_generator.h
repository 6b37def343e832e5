#pragma once

#include "core/printer/byte_list.h"

#include <QString>

#include <optional>

namespace zorvi {

enum class PaperSize { mm58, mm80 };

// What the generator needs to know of a printer model.
struct CapabilityProfile {
    QString name;
    bool supportsKanjiCancel = true;
};

struct PosStyles {
    enum class Align { left, center, right };
    bool bold = false;
    Align align = Align::left;
    int height = 1; // 1 to 8
    int width = 1;  // 1 to 8
};

// Styled text lines, feeds and cuts as ESC/POS bytes; used for the short test page. The
// justification is printer state, so it is only written when it changes.
class EscPosGenerator
{
public:
    // The built-in profile of a generic 80 mm printer. Throws ZorviError when it cannot be had.
    static CapabilityProfile loadDefaultProfile();

    EscPosGenerator(PaperSize paper, CapabilityProfile profile);

    // One line of text with its styles, ended by LF.
    ByteList text(const QString &text, const PosStyles &styles = {});
    // Prints and feeds `lines` lines (ESC d n).
    ByteList feed(int lines);
    // Feeds the last line past the cutter and makes a full cut (GS V 48).
    ByteList cut();

    PaperSize paper() const { return m_paper; }
    const CapabilityProfile &profile() const { return m_profile; }

private:
    PaperSize m_paper;
    CapabilityProfile m_profile;
    std::optional<PosStyles::Align> m_align;
};

} // namespace zorvi
