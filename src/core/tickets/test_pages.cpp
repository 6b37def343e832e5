/*
 * Builds two printer test pages. The short page concatenates text, feed and cut chunks from an
 * EscPosGenerator. The long page writes raw commands through TicketWriter, as the kitchen ticket
 * does, and is sized with its known byte count.
 */
#include "core/tickets/test_pages.h"

#include "core/escpos/commands.h"
#include "core/tickets/ticket_writer.h"

namespace zorvi::tickets {

namespace {

// The long page's byte count, handed to TicketWriter; it goes out of date if the lines below
// change.
constexpr std::size_t kLongTestPageBytes = 1693;
constexpr int kLongTestLines = 40;
constexpr int kLongTestCheckpointEvery = 10;
constexpr int kLongTestRuleLength = 32;
constexpr int kLongTestFinalFeed = 4;
constexpr QStringView kLongTestHeading = u"ZORVI POS";
constexpr QStringView kLongTestTitle = u"Long Print Test";
constexpr QStringView kLongTestAlphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr QStringView kLongTestClosing = u"Print test complete!";

// Copies `bytes` to the end of `into`.
void append(ByteList &into, const ByteList &bytes)
{
    into.insert(into.end(), bytes.begin(), bytes.end());
}

} // namespace

ByteList buildShortTestPage(EscPosGenerator &generator)
{
    ByteList page;
    // A bold heading at double height and width; the second line is centered normal text.
    append(page, generator.text(QStringLiteral("ZORVI POS"), {.bold = true, .align = PosStyles::Align::center, .height = 2, .width = 2}));
    append(page, generator.text(QStringLiteral("Test Print Successful"), {.bold = false, .align = PosStyles::Align::center}));
    append(page, generator.feed(2));
    append(page, generator.cut());
    return page;
}

ByteList buildShortTestPage()
{
    // A new generator for every call; its profile loads each time.
    EscPosGenerator generator(PaperSize::mm80, EscPosGenerator::loadDefaultProfile());
    return buildShortTestPage(generator);
}

ByteList buildLongTestPage()
{
    TicketWriter out(kLongTestPageBytes);
    out.command(escpos::kInitialize);
    out.command(escpos::kAlignCenter);
    out.command(escpos::kModeDoubleSize);
    out.line(kLongTestHeading);
    out.command(escpos::kModeNormal);
    out.line(kLongTestTitle);
    out.command(escpos::kAlignLeft);
    out.rule(u'-', kLongTestRuleLength);
    for (int n = 1; n <= kLongTestLines; ++n) {
        out.beginLine().text(u"Line ").number(n).text(u": ").text(kLongTestAlphabet);
        if (n % kLongTestCheckpointEvery == 0) {
            out.command(escpos::kModeEmphasized);
            // Emphasized, e.g. "--- CHECKPOINT 10/40 ---", then back to normal for the next line.
            out.beginLine().text(u"--- CHECKPOINT ").number(n).text(u"/").number(kLongTestLines).text(u" ---");
            out.command(escpos::kModeNormal);
        }
    }
    out.rule(u'-', kLongTestRuleLength);
    out.command(escpos::kAlignCenter);
    out.line(kLongTestClosing);
    out.feed(kLongTestFinalFeed);
    // The long page ends with a partial cut, while the kitchen ticket ends with a full one.
    out.command(escpos::kCutPartial);
    return out.take();
}

} // namespace zorvi::tickets
