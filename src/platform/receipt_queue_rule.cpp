/*
 * Decides whether a print-server queue is listed as a receipt printer. An explicit queue option
 * decides outright. Otherwise any one of these is enough: a raw queue, an ESC/POS command set in
 * the device id, or receipt words in the make and model or the description.
 */
#include "platform/receipt_queue_rule.h"

#include <QRegularExpression>

namespace zorvi {

namespace {

bool isRawQueue(const CupsPrinters::Queue &queue)
{
    const QString model = queue.makeAndModel.trimmed();
    return model.isEmpty() || model.compare(u"Local Raw Printer", Qt::CaseInsensitive) == 0
           || model.compare(u"raw", Qt::CaseInsensitive) == 0;
}

bool listsEscPosCommands(const QString &deviceId)
{
    for (const QString &field : deviceId.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = field.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = field.left(colon).trimmed().toUpper();
        if (key != u"CMD" && key != u"COMMAND SET")
            continue;
        // Everything but letters and digits is stripped before comparing, so "ESC/POS", "esc-pos"
        // and "EscPos" all reduce to ESCPOS.
        for (QString command : field.mid(colon + 1).split(u',')) {
            command.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
            if (command.toUpper().startsWith(u"ESCPOS"))
                return true;
        }
    }
    return false;
}

bool namesReceiptPrinter(const QString &text)
{
    // Splitting on non-alphanumeric runs turns "ESC/POS" into "esc" and "pos", so it matches
    // through "pos".
    const QStringList words = text.toLower().split(QRegularExpression(QStringLiteral("[^a-z0-9]+")), Qt::SkipEmptyParts);
    if (words.contains(u"receipt") || words.contains(u"receipts") || words.contains(u"pos") || words.contains(u"escpos"))
        return true;
    return words.contains(u"thermal") && !words.contains(u"label");
}

} // namespace

bool takesReceiptJobs(const CupsPrinters::Queue &queue)
{
    // An option set to false wins even over a raw queue.
    if (queue.receiptOption)
        return *queue.receiptOption;
    return isRawQueue(queue) || listsEscPosCommands(queue.deviceId) || namesReceiptPrinter(queue.makeAndModel)
           || namesReceiptPrinter(queue.info);
}

} // namespace zorvi
