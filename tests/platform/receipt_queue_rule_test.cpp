/*
 * A table test of takesReceiptJobs. From a queue's make and model, description, device id and
 * optional administrator flag, it decides whether the queue takes raw receipt jobs as they are.
 * Rows are grouped by the field that decides the outcome. The last two rows show that a set flag
 * overrides every other field, in both directions.
 */
#include "platform/receipt_queue_rule.h"

#include <gtest/gtest.h>

using namespace zorvi;

TEST(ReceiptQueueRule, ListsQueuesThatPrintRawReceiptJobsAsTheyAre)
{
    struct Row {
        const char *makeAndModel;
        const char *info;
        const char *deviceId;
        std::optional<bool> option;
        bool takes;
    };
    // Some rows mark the edges. An empty make and model counts as raw. A device id whose model
    // mentions ESC/POS while its command set says PS is rejected, so only the command set is read.
    // "Thermal" alone is accepted, but "thermal label" is rejected.
    const Row rows[] = {
        // raw queues
        {"Local Raw Printer", "Caja", "", {}, true},
        {"", "", "", {}, true},
        {"RAW", "", "", {}, true},
        // drivers for office printers
        {"Generic PostScript Printer", "Office", "CMD:PS;", {}, false},
        {"HP LaserJet Series PCL 4/5", "Office upstairs", "MFG:HP;CMD:PCL;", {}, false},
        {"Generic Text-Only Printer", "Positive", "", {}, false},
        // the device id names the command set
        {"Zorvi Test Counter 80", "", "MFG:Zorvi Test;MDL:Counter 80;CMD:ESC/POS;", {}, true},
        {"Counter", "", "MANUFACTURER:X;COMMAND SET:PCL, EscPos;", {}, true},
        {"Counter", "", "MFG:X;MDL:ESC/POS Emulation;CMD:PS;", {}, false},
        // the name or the description names a receipt printer
        {"Acme RP-80 Receipt", "", "", {}, true},
        {"Generic PostScript Printer", "Receipt printer at the bar", "", {}, true},
        {"Acme POS-58", "", "", {}, true},
        {"Acme 80mm Thermal Printer", "", "", {}, true},
        {"Acme Thermal Label Printer", "", "", {}, false},
        {"Generic PostScript Printer", "Kitchen thermal label", "", {}, false},
        // the administrator's option decides over everything else
        {"Generic PostScript Printer", "", "", true, true},
        {"Local Raw Printer", "Receipt", "CMD:ESC/POS;", false, false},
    };
    for (const Row &row : rows) {
        CupsPrinters::Queue queue;
        queue.name = QStringLiteral("Q");
        queue.makeAndModel = QString::fromUtf8(row.makeAndModel);
        queue.info = QString::fromUtf8(row.info);
        queue.deviceId = QString::fromUtf8(row.deviceId);
        queue.receiptOption = row.option;
        // On failure, the message names the three text fields, so the failing row can be found.
        EXPECT_EQ(takesReceiptJobs(queue), row.takes) << row.makeAndModel << " / " << row.info << " / " << row.deviceId;
    }
}
