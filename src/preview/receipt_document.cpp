/*
 * Computes a line's width, height and characters from its cells.
 */
#include "preview/receipt_document.h"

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

// Each cell gives one character, whatever its width.
QString ReceiptLine::characters() const
{
    QString text;
    text.reserve(qsizetype(cells.size()));
    for (const ReceiptCell &cell : cells)
        text.append(QChar(cell.character));
    return text;
}

} // namespace zorvi
