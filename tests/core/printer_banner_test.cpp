/*
 * Drives a PrinterBanner through a scripted run of printer condition reports and checks, after
 * each one, whether note() says the banner changed and what text() shows. A printer with a problem
 * keeps its place while its problem changes. A report with no role is named by its printer name. A
 * printer leaves only when it is reported with no problem, and repeating the same report changes
 * nothing.
 */
#include "core/shell/printer_banner.h"

#include <gtest/gtest.h>

using namespace zorvi;

namespace {

PrinterConditionReport report(std::optional<PrinterRole> role, const char *printer, escpos::PaperLevel paper,
                              std::optional<bool> coverOpen = false)
{
    // The printer counts as online only when the paper is not out and the cover is not reported
    // open, so the Ok reports below describe a printer with no problem.
    escpos::PrinterStatus status{paper != escpos::PaperLevel::Out && coverOpen != true, coverOpen, paper,
                                 escpos::PrinterFault::None, false};
    return PrinterConditionReport{role, QString::fromLatin1(printer), PrinterCondition{status, {}}};
}

} // namespace

TEST(PrinterBanner, NamesEachPrinterWithAProblemUntilItIsSeenHealthy)
{
    using escpos::PaperLevel;
    PrinterBanner banner;
    struct Step {
        PrinterConditionReport report;
        bool changed;
        const char *text;
    };
    const Step steps[] = {
        {report(PrinterRole::kitchen, "Cocina", PaperLevel::Out), true, "Kitchen printer: out of paper"},
        {report(PrinterRole::kitchen, "Cocina", PaperLevel::Out), false, "Kitchen printer: out of paper"},
        {report(PrinterRole::ticket, "Caja", PaperLevel::NearEnd), true,
         "Kitchen printer: out of paper   ·   Ticket printer: paper near end"},
        {report(PrinterRole::kitchen, "Cocina", PaperLevel::Ok, true), true,
         "Kitchen printer: cover open   ·   Ticket printer: paper near end"},
        {report(std::nullopt, "10.0.0.9", PaperLevel::Out), true,
         "Kitchen printer: cover open   ·   Ticket printer: paper near end   ·   Printer 10.0.0.9: out of paper"},
        {report(PrinterRole::kitchen, "Cocina", PaperLevel::Ok), true,
         "Ticket printer: paper near end   ·   Printer 10.0.0.9: out of paper"},
        {report(PrinterRole::ticket, "Caja", PaperLevel::Ok), true, "Printer 10.0.0.9: out of paper"},
        {report(std::nullopt, "10.0.0.9", PaperLevel::Ok), true, ""},
        {report(std::nullopt, "10.0.0.9", PaperLevel::Ok), false, ""},
    };
    // Every step runs against the same banner, so its expected text depends on all the earlier
    // steps; the trace shows the expected text when a check fails.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.text);
        EXPECT_EQ(banner.note(step.report), step.changed);
        EXPECT_EQ(banner.text(), QString::fromUtf8(step.text));
    }
}
