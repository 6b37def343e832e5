#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace zorvi {

// What a job would put on the paper: lines of characters, each character with the print mode that
// was in force when it arrived, each line with the justification it was printed with.

enum class ReceiptJustification { Left, Centre, Right };

struct ReceiptCell {
    char16_t character = u' ';
    std::uint8_t widthScale = 1;   // columns taken on the paper, 1..8
    std::uint8_t heightScale = 1;  // text rows taken on the paper, 1..8
    bool bold = false;
    // Part of a "[?..]" note standing for bytes the preview does not draw; never on real paper.
    bool marker = false;

    bool operator==(const ReceiptCell &) const = default;
};

struct ReceiptLine {
    enum class Kind { Text, FullCut, PartialCut };

    Kind kind = Kind::Text;
    ReceiptJustification justification = ReceiptJustification::Left;
    std::vector<ReceiptCell> cells;

    int columns() const;      // sum of the cells' widths
    int heightScale() const;  // tallest cell, 1 for an empty line
    QString characters() const;
    bool isCut() const { return kind != Kind::Text; }
};

struct ReceiptDocument {
    std::vector<ReceiptLine> lines;
    int columns = 48;
    int unknownCommands = 0;        // markers written for commands the preview does not know
    bool endsInsideCommand = false; // the job stopped in the middle of a command
    // Bytes left uninterpreted because the document reached its line limit.
    long long bytesNotShown = 0;
};

} // namespace zorvi
