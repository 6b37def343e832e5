#include "core/tickets/test_pages.h"

#include "core/escpos/commands.h"
#include "core/tickets/ticket_encoding.h"

namespace zorvi::tickets {

namespace {

void append(ByteList &into, const ByteList &bytes)
{
    into.insert(into.end(), bytes.begin(), bytes.end());
}

} // namespace

ByteList buildShortTestPage(EscPosGenerator &generator)
{
    ByteList page;
    append(page, generator.text(QStringLiteral("ZORVI POS"), {.bold = true, .align = PosStyles::Align::center, .height = 2, .width = 2}));
    append(page, generator.text(QStringLiteral("Test Print Successful"), {.bold = false, .align = PosStyles::Align::center}));
    append(page, generator.feed(2));
    append(page, generator.cut());
    return page;
}

ByteList buildShortTestPage()
{
    EscPosGenerator generator(PaperSize::mm80, EscPosGenerator::loadDefaultProfile());
    return buildShortTestPage(generator);
}

ByteList buildLongTestPage()
{
    TicketWriter out;
    out.command(escpos::kInitialize);
    out.command(escpos::kAlignCenter);
    out.command(escpos::kModeDoubleSize);
    out.line(QStringLiteral("ZORVI POS"));
    out.command(escpos::kModeNormal);
    out.line(QStringLiteral("Long Print Test"));
    out.command(escpos::kAlignLeft);
    out.rule(u'-', 32);
    for (int n = 1; n <= 40; ++n) {
        out.line(QStringLiteral("Line %1: ABCDEFGHIJKLMNOPQRSTUVWXYZ").arg(n));
        if (n % 10 == 0) {
            out.command(escpos::kModeEmphasized);
            out.line(QStringLiteral("--- CHECKPOINT %1/40 ---").arg(n));
            out.command(escpos::kModeNormal);
        }
    }
    out.rule(u'-', 32);
    out.command(escpos::kAlignCenter);
    out.line(QStringLiteral("Print test complete!"));
    out.feed(4);
    out.command(escpos::kCutPartial);
    return out.take();
}

} // namespace zorvi::tickets
