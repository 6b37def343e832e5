/*
 * Table-driven tests that check the ESC/POS interpreter and its text rendering on a 48-column
 * receipt. Byte jobs are built with the `job` helper, interpreted into a ReceiptDocument, and then
 * compared either as rendered text lines or cell by cell (emphasis, scale, marker, justification).
 * A separate table checks foreignCommandLength, where zero means an unknown command and a length
 * past the end of the job means the command was cut off. The last tests cover the line limit and a
 * fixed-seed random job stream that must never yield a line wider than the paper.
 */
#include "preview/escpos_command_lengths.h"
#include "preview/escpos_interpreter.h"
#include "preview/receipt_render.h"
#include "preview_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

// One parameterised case: a label, the raw job bytes, and the text lines the paper should show.
struct TextCase {
    const char *name;
    QByteArray job;
    QStringList expected;
};

// Lets GoogleTest print a failing case by its label rather than dumping the struct's bytes.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

class EscPosText : public ::testing::TestWithParam<TextCase> {};

TEST_P(EscPosText, RendersAsThePaperWouldShow)
{
    const TextCase &c = GetParam();
    // The name is streamed again so a failure message says which case it was, next to the two
    // lists.
    EXPECT_EQ(renderReceiptTextLines(interpretEscPos(c.job)), c.expected) << c.name;
}

// One full 48-column line of text, used to check wrapping exactly at the paper width.
const QString x48(48, QLatin1Char('x'));

INSTANTIATE_TEST_SUITE_P(
    Commands, EscPosText,
    ::testing::Values(
        TextCase{"plain lines and a bare LF", job({"ABC\n\nD\n"}), {"ABC", "", "D"}},
        TextCase{"text without a final LF still shows", job({"ABC"}), {"ABC"}},
        TextCase{"CR is ignored", job({"A\r\nB\r\n"}), {"A", "B"}},
        TextCase{"centre by value", job({0x1B, 'a', 1, "ABCD\n"}), {spaces(22) + "ABCD"}},
        TextCase{"centre by character", job({0x1B, 'a', '1', "ABC\n"}), {spaces(22) + "ABC"}},
        TextCase{"right by value and by character",
                 job({0x1B, 'a', 2, "AB\n", 0x1B, 'a', '2', "ABCD\n"}), {spaces(46) + "AB", spaces(44) + "ABCD"}},
        TextCase{"left again by value and by character",
                 job({0x1B, 'a', 1, 0x1B, 'a', 0, "A\n", 0x1B, 'a', 2, 0x1B, 'a', '0', "B\n"}), {"A", "B"}},
        TextCase{"an unknown justification value changes nothing",
                 job({0x1B, 'a', 1, 0x1B, 'a', 7, "A\n"}), {spaces(23) + "A"}},
        TextCase{"justification changed inside a line applies from the next line",
                 job({"AB", 0x1B, 'a', 1, "C\nD\n"}), {"ABC", spaces(23) + "D"}},
        TextCase{"ESC ! 48 doubles width, ESC ! 0 restores",
                 job({0x1B, '!', 48, "AB\n", 0x1B, '!', 0, "AB\n"}), {"A B", "AB"}},
        TextCase{"ESC ! 8 only emphasises", job({0x1B, '!', 8, "AB\n"}), {"AB"}},
        TextCase{"GS ! sets width and height magnification",
                 job({0x1D, '!', 0x11, "AB\n", 0x1D, '!', 0x20, "AB\n", 0x1D, '!', 0x01, "AB\n"}),
                 {"A B", "A  B", "AB"}},
        TextCase{"GS ! out of range is ignored", job({0x1D, '!', 0x11, 0x1D, '!', 0x88, "AB\n"}), {"A B"}},
        TextCase{"ESC @ resets modes and justification and drops the unprinted line",
                 job({0x1B, 'a', 1, 0x1B, '!', 48, "XY", 0x1B, '@', "AB\n"}), {"AB"}},
        TextCase{"ESC d feeds n lines, printing the pending line first",
                 job({"A", 0x1B, 'd', 3, "B", 0x1B, 'd', 0, 0x1B, 'd', 0, 0x1B, 'd', 1}), {"A", "", "", "B", ""}},
        TextCase{"ESC $ moves right in dots, never left, never off the paper",
                 job({0x1B, '$', 48, 0, "X\n", "ABC", 0x1B, '$', 12, 0, "D\n", 0x1B, '$', 0x40, 0x02, "E\n"}),
                 {"    X", "ABCD", "E"}},
        TextCase{"HT goes to the next multiple of eight", job({"A\tB\n"}), {"A       B"}},
        TextCase{"FS . prints nothing", job({0x1C, '.', "A\n"}), {"A"}},
        TextCase{"every cut form, pending text printed first",
                 job({"A", 0x1D, 'V', 0, 0x1D, 'V', 1, 0x1D, 'V', 48, 0x1D, 'V', 49, 0x1D, 'V', 65, 0,
                      0x1D, 'V', 66, 9, "B\n"}),
                 {"A", kFullCut, kPartialCut, kFullCut, kPartialCut, kFullCut, kPartialCut, "B"}},
        TextCase{"an unknown command shows with its parameter in place",
                 job({"A", 0x1B, 't', 0x10, "B\n"}), {"A[?1B 74 10]B"}},
        TextCase{"an unknown command letter shows as two bytes", job({0x1B, 'Z', "A\n"}), {"[?1B 5A]A"}},
        TextCase{"an unknown cut function shows", job({0x1D, 'V', 7, "A\n"}), {"[?1D 56 07]A"}},
        TextCase{"an image is swallowed whole",
                 job({0x1D, 'v', '0', 0, 2, 0, 2, 0, 0xFF, 0x0A, 0x1B, 0x40, "A\n"}),
                 {"[?1D 76 30 00 02 00 02 00 +4 bytes]A"}},
        TextCase{"only GS v 0 is taken as an image", job({0x1D, 'v', 'x', "A\n"}), {"[?1D 76]xA"}},
        TextCase{"a stray control byte shows", job({0x07, "A\n"}), {"[?07]A"}},
        TextCase{"status requests are markers, wherever they fall",
                 job({0x10, 0x04, 1, "AB", 0x10, 0x04, 4, "C\n"}), {"[status 1]AB[status 4]C"}},
        TextCase{"only DLE EOT 1 to 4 are status requests", job({0x10, 0x04, 7, "A\n"}), {"[?10 04 07]A"}},
        TextCase{"the drawer kick with its pin and pulse",
                 job({0x1B, 'p', 0, 25, 250, "\n", 0x1B, 'p', '1', 50, 50, "A\n"}),
                 {"[drawer kick pin 2 50/500 ms]", "[drawer kick pin 5 100/100 ms]A"}},
        TextCase{"the real-time drawer pulse", job({0x10, 0x14, 1, 0, 2, "A\n"}), {"[drawer pulse pin 2 200 ms]A"}},
        TextCase{"a drawer kick cut off", job({"A\n", 0x1B, 'p', 0}), {"A", "[incomplete 1B 70 00]"}},
        TextCase{"a command cut off by the end of the job", job({"A\n", 0x1B, 'a'}), {"A", "[incomplete 1B 61]"}},
        TextCase{"a lone ESC at the end", job({"A\n", 0x1B}), {"A", "[incomplete 1B]"}},
        TextCase{"a cut missing its last byte", job({0x1D, 'V', 65}), {"[incomplete 1D 56 41]"}},
        TextCase{"a data block longer than the job",
                 job({0x1D, '(', 'k', 0x10, 0x00, "ab"}), {"[incomplete 1D 28 6B 10 00 61 62]"}},
        TextCase{"Latin-1 letters, and C1 bytes as a replacement character",
                 job({0xA1, "Hola", 0xF3, 0xCD, 0x85, "\n"}), {QString::fromUtf8("¡HolaóÍ\uFFFD")}},
        TextCase{"48 columns fit, the 49th character wraps", job({x48.toLatin1(), "yz\n"}), {x48, "yz"}},
        TextCase{"double width wraps after 24 characters, keeping the justification",
                 job({0x1B, 'a', 1, 0x1B, '!', 48, QByteArray(25, 'w'), "\n"}),
                 {QStringList(24, QStringLiteral("w")).join(' '), spaces(23) + "w"}}),
    [](const ::testing::TestParamInfo<TextCase> &info) {
        // GoogleTest accepts only letters, digits and underscores in test names, so every other
        // character of the label becomes an underscore.
        std::string name;
        for (const char *c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Each family of commands the preview skips without drawing, complete and cut off by the end of the
// job; a length beyond the job is what marks a command as incomplete.
TEST(EscPosCommandLengths, EveryFamilyCompleteAndCutOff)
{
    // `at` is the offset of the command inside the job; most rows start at zero.
    struct Row {
        const char *command;
        QByteArray job;
        qsizetype length;
        qsizetype at = 0;
    };
    // Worked lengths: ESC * 0 with width 3 is 5+3=8, and with mode 33 and width 2 it is 5+2×3=11.
    // GS * 2 3 is 4+2×3×8=52, and GS v 0 with x=2, y=3 is 8+6=14. Cut-off rows report one byte
    // more than the job holds, e.g. 5 for a four-byte job.
    const Row rows[] = {
        {"ESC 2", job({0x1B, '2'}), 2},
        {"a lone ESC", job({0x1B}), 2},
        {"ESC SP n", job({0x1B, ' ', 1}), 3},
        {"ESC e n, cut off", job({0x1B, 'e'}), 3},
        {"ESC \\ nL nH", job({0x1B, '\\', 1, 0}), 4},
        {"ESC c 3 n, cut off", job({0x1B, 'c', '3'}), 4},
        {"ESC p m t1 t2", job({0x1B, 'p', 0, 25, 250}), 5},
        {"ESC W and its eight bytes", job({0x1B, 'W', QByteArray(8, '\x01')}), 10},
        {"ESC D ended by NUL", job({0x1B, 'D', 8, 16, 0, 'A'}), 5},
        {"ESC D without NUL, cut off", job({0x1B, 'D', 8, 16}), 5},
        {"ESC D without NUL ends after 32 positions", job({0x1B, 'D', QByteArray(40, '\x01')}), 35},
        {"ESC * in 8-dot mode", job({0x1B, '*', 0, 3, 0, "abc"}), 8},
        {"ESC * in 24-dot mode", job({0x1B, '*', 33, 2, 0}), 11},
        {"ESC * without its width, cut off", job({0x1B, '*', 0, 3}), 5},
        {"ESC Z is unknown", job({0x1B, 'Z', 'A'}), 0},
        {"GS :", job({0x1D, ':'}), 2},
        {"GS B n", job({0x1D, 'B', 1}), 3},
        {"GS L nL nH", job({0x1D, 'L', 0, 0}), 4},
        {"GS ^ r t m", job({0x1D, '^', 1, 2, 0}), 5},
        {"GS ( with its data", job({0x1D, '(', 'k', 3, 0, "abc"}), 8},
        {"GS ( without its size, cut off", job({0x1D, '(', 'k', 3}), 5},
        {"GS * x y", job({0x1D, '*', 2, 3}), 52},
        {"GS * without y, cut off", job({0x1D, '*', 2}), 4},
        {"GS v 0 with its raster", job({0x1D, 'v', '0', 0, 2, 0, 3, 0}), 14},
        {"GS v 0 without its height, cut off", job({0x1D, 'v', '0', 0, 2, 0, 3}), 8},
        {"GS v alone, cut off", job({0x1D, 'v'}), 3},
        {"GS v of another function is unknown", job({0x1D, 'v', 'x'}), 0},
        {"GS k of a NUL-ended system", job({0x1D, 'k', 4, '1', '2', 0, 'A'}), 6},
        {"GS k of a NUL-ended system, cut off", job({0x1D, 'k', 4, '1'}), 5},
        {"GS k with a length byte", job({0x1D, 'k', 73, 3, "abc"}), 7},
        {"GS k without its length, cut off", job({0x1D, 'k', 73}), 4},
        {"GS k without a system, cut off", job({0x1D, 'k'}), 3},
        {"GS Z is unknown", job({0x1D, 'Z'}), 0},
        {"FS &", job({0x1C, '&'}), 2},
        {"FS C n", job({0x1C, 'C', 1}), 3},
        {"FS p n m", job({0x1C, 'p', 1, 0}), 4},
        {"FS Z is unknown", job({0x1C, 'Z'}), 0},
        {"DLE EOT n", job({0x10, 0x04, 1}), 3},
        {"DLE DC4 fn m t", job({0x10, 0x14, 1, 1, 2}), 5},
        {"DLE ACK is unknown", job({0x10, 0x06}), 0},
        {"a lone DLE", job({0x10}), 2},
        {"ESC D inside a job", job({"AB", 0x1B, 'D', 1, 0}), 4, 2},
        {"GS k cut off inside a job", job({"AB", 0x1D, 'k', 4, 'x'}), 5, 2},
    };
    // Each row is checked on its own, and the command name is streamed so a failure names the row.
    for (const Row &row : rows)
        EXPECT_EQ(foreignCommandLength(row.job, row.at), row.length) << row.command;
}

// Zero unknown commands shows that DLE EOT, ESC p and DLE DC4 are all recognised. They still
// appear as marker cells, while the trailing printed "A" does not.
TEST(EscPosInterpreter, StatusRequestsAndDrawerPulsesAreKnownMarkers)
{
    const ReceiptDocument document =
        interpretEscPos(job({0x10, 0x04, 2, 0x1B, 'p', 0, 25, 250, 0x10, 0x14, 1, 1, 1, "A\n"}));
    EXPECT_EQ(document.unknownCommands, 0);
    // ASSERT stops the test here, so the front() and back() calls below never run on an empty
    // list.
    ASSERT_FALSE(document.lines.empty());
    EXPECT_TRUE(document.lines.front().cells.front().marker);
    EXPECT_FALSE(document.lines.back().cells.back().marker);
}

TEST(EscPosInterpreter, ShortTestPageRendersAsExpected)
{
    const QByteArray page = shortTestPage();
    // The length is pinned so any change to the canned page shows up here before the rendering
    // comparison.
    ASSERT_EQ(page.size(), 70);
    const ReceiptDocument document = interpretEscPos(page);
    // "ZORVI POS" at double width takes 18 columns, so (48−18)/2 = 15 leading spaces. "Test Print
    // Successful" is 21 columns, and (48−21)/2 rounds down to 13. After these come seven blank
    // feed lines and the cut.
    EXPECT_EQ(renderReceiptTextLines(document),
              (QStringList{spaces(15) + "Z O R V I   P O S", spaces(13) + "Test Print Successful",
                           "", "", "", "", "", "", "", kFullCut}));
    EXPECT_EQ(document.unknownCommands, 0);
    EXPECT_FALSE(document.endsInsideCommand);

    // The heading is emphasised at double size, the second line plain, both centred.
    ASSERT_EQ(document.lines.size(), 10u);
    for (const ReceiptCell &cell : document.lines[0].cells) {
        EXPECT_TRUE(cell.bold);
        EXPECT_EQ(cell.widthScale, 2);
        EXPECT_EQ(cell.heightScale, 2);
    }
    for (const ReceiptCell &cell : document.lines[1].cells) {
        EXPECT_FALSE(cell.bold);
        EXPECT_EQ(cell.widthScale, 1);
        EXPECT_EQ(cell.heightScale, 1);
    }
    EXPECT_EQ(document.lines[0].justification, ReceiptJustification::Centre);
    EXPECT_EQ(document.lines[1].justification, ReceiptJustification::Centre);
    EXPECT_EQ(document.lines[9].kind, ReceiptLine::Kind::FullCut);
}

TEST(EscPosInterpreter, EmphasisFollowsBothCommandsAndNotesAreMarked)
{
    // ESC E and ESC ! bit 3 both drive emphasis, and the last one sent wins. ESC t 1 is not
    // handled, so it becomes trailing marker cells.
    const ReceiptDocument document = interpretEscPos(
        job({0x1B, 'E', 1, "a", 0x1B, 'E', 0, "b", 0x1B, '!', 8, "c", 0x1B, '!', 0x30, "d", 0x1B, 'E', 0, "e",
             0x1B, '!', 0, "f", 0x1B, 't', 1, "\n"}));
    ASSERT_EQ(document.lines.size(), 1u);
    const auto &cells = document.lines[0].cells;
    ASSERT_GE(cells.size(), 6u);
    // Only the first six characters are compared, because the marker cells for ESC t follow them
    // on the same line.
    EXPECT_EQ(document.lines[0].characters().left(6), QStringLiteral("abcdef"));
    EXPECT_EQ((std::vector<bool>{cells[0].bold, cells[1].bold, cells[2].bold, cells[3].bold, cells[4].bold, cells[5].bold}),
              (std::vector<bool>{true, false, true, false, false, false}));
    // ESC ! 48 alone leaves emphasis off; ESC E keeps the size.
    EXPECT_EQ(cells[3].widthScale, 2);
    // ESC E 0 after ESC ! 0x30 changes emphasis only, so "e" keeps double width and height.
    EXPECT_EQ(cells[4].widthScale, 2);
    EXPECT_EQ(cells[4].heightScale, 2);
    EXPECT_EQ(cells[5].widthScale, 1);
    // Cells from index 6 onward are the rendering of the unknown ESC t; every earlier cell is
    // ordinary text.
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(cells[i].marker, i >= 6) << i;
    // The single ESC t is counted once, however many marker cells it produces.
    EXPECT_EQ(document.unknownCommands, 1);
}

// ESC ! bit 4 doubles the height and bit 5 the width, each on its own; bit 3 emphasises.
TEST(EscPosInterpreter, PrintModeBitsSetWidthAndHeightEachAlone)
{
    // Each row is an ESC ! mode byte and the cell attributes it should give. For example, 0x18
    // sets bits 4 and 3: double height and emphasis at normal width.
    const struct {
        int mode;
        int widthScale;
        int heightScale;
        bool bold;
    } rows[] = {
        {0x00, 1, 1, false}, {0x10, 1, 2, false}, {0x20, 2, 1, false},
        {0x30, 2, 2, false}, {0x18, 1, 2, true},  {0x28, 2, 1, true},
    };
    for (const auto &row : rows) {
        const ReceiptDocument document = interpretEscPos(job({0x1B, '!', row.mode, "A\n"}));
        // ASSERT guards the cells[0] access below; the mode is streamed so a failure names the
        // row.
        ASSERT_EQ(document.lines.size(), 1u) << row.mode;
        ASSERT_FALSE(document.lines[0].cells.empty()) << row.mode;
        const ReceiptCell &cell = document.lines[0].cells[0];
        EXPECT_EQ(cell.widthScale, row.widthScale) << row.mode;
        EXPECT_EQ(cell.heightScale, row.heightScale) << row.mode;
        EXPECT_EQ(cell.bold, row.bold) << row.mode;
    }
}

TEST(EscPosInterpreter, LineLimitStopsAndCountsTheRest)
{
    EscPosOptions options;
    options.maxLines = 5;
    // Each LF is one byte, so after five lines the remaining 100−5 = 95 bytes are counted rather
    // than shown.
    const ReceiptDocument document = interpretEscPos(QByteArray(100, '\n'), options);
    EXPECT_EQ(document.lines.size(), 5u);
    EXPECT_EQ(document.bytesNotShown, 95);
    // The counted bytes surface as a final rendered line, so the cutoff is visible in the preview.
    EXPECT_EQ(renderReceiptTextLines(document).last(), QStringLiteral("[preview stops here: 95 more bytes]"));
}

// Whatever arrives on the port, the preview comes out: no crash, no line wider than the paper.
TEST(EscPosInterpreter, RandomBytesNeverBreakIt)
{
    // A fixed seed makes every round repeatable, so a failing job can be regenerated.
    std::mt19937 random(20261215);
    // Command bytes are made likely so that many commands, complete and cut off, are exercised.
    const std::vector<int> favoured = {0x1B, 0x1D, 0x1C, 0x10, 0x0A, '!', 'a', 'V', 'v', '(', 'k', '$', 'd', 0, 1, 48, 65};
    // 3000 rounds of 0 to 299 bytes each; about one byte in three is drawn from the favoured list.
    for (int round = 0; round < 3000; ++round) {
        QByteArray data;
        const int length = int(random() % 300);
        for (int i = 0; i < length; ++i)
            data.append(char(random() % 3 == 0 ? favoured[random() % favoured.size()] : int(random() % 256)));
        const ReceiptDocument document = interpretEscPos(data);
        for (const ReceiptLine &line : document.lines) {
            // Both the cell model and the rendered text are bounded, so width overflow is caught
            // before and after rendering.
            EXPECT_LE(line.columns(), 48);
            for (const ReceiptCell &cell : line.cells) {
                EXPECT_GE(cell.widthScale, 1);
                // Scales are bounded to 1..8, the range GS ! magnification can produce.
                EXPECT_LE(cell.widthScale, 8);
                EXPECT_GE(cell.heightScale, 1);
                EXPECT_LE(cell.heightScale, 8);
            }
        }
        for (const QString &text : renderReceiptTextLines(document))
            ASSERT_LE(text.size(), 48) << "round " << round << ": " << data.toHex().constData();
    }
}

} // namespace
