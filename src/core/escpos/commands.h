#pragma once

#include <array>

// The ESC/POS words of this program: the control bytes, the codes that follow them, and the command
// sequences the tickets are written in. The ticket writer and the preview's reader share them.
namespace zorvi::escpos {

// Control bytes.
inline constexpr int HT = 0x09;
inline constexpr int LF = 0x0A;
inline constexpr int CR = 0x0D;
inline constexpr int DLE = 0x10;
inline constexpr int ESC = 0x1B;
inline constexpr int FS = 0x1C;
inline constexpr int GS = 0x1D;
inline constexpr int EOT = 0x04; // after DLE: real-time status
inline constexpr int DC4 = 0x14; // after DLE: real-time request

// The byte after ESC.
inline constexpr int kInitializeCode = '@';       // ESC @
inline constexpr int kJustificationCode = 'a';    // ESC a n
inline constexpr int kPrintModeCode = '!';        // ESC ! n
inline constexpr int kEmphasisCode = 'E';         // ESC E n
inline constexpr int kAbsolutePositionCode = '$'; // ESC $ nL nH, in dots from the left edge
inline constexpr int kFeedLinesCode = 'd';        // ESC d n
inline constexpr int kDrawerKickCode = 'p';       // ESC p m t1 t2: pulse on pin m for t1, off for t2 (2 ms units)
// The byte after GS.
inline constexpr int kCharacterSizeCode = '!';    // GS ! n: width - 1 in the high nibble, height - 1 in the low
inline constexpr int kCutCode = 'V';              // GS V m [n]
// The byte after FS.
inline constexpr int kSingleByteCharactersCode = '.'; // FS .: leaves double-byte character mode

// DLE EOT n: which status the printer answers with one byte.
inline constexpr int kStatusPrinter = 1;
inline constexpr int kStatusOfflineCause = 2;
inline constexpr int kStatusErrorCause = 3;
inline constexpr int kStatusPaperSensor = 4;
// DLE DC4 fn m t: fn 1 is the real-time drawer pulse.
inline constexpr int kRealTimePulseFunction = 1;

// ESC p m: the drawer connector pins, as m and its digit form.
inline constexpr int kDrawerPin2 = 0;
inline constexpr int kDrawerPin5 = 1;
inline constexpr int kDrawerPin2Digit = '0';
inline constexpr int kDrawerPin5Digit = '1';

// ESC a n: printers take the value or its digit character.
inline constexpr int kJustifyLeft = 0;
inline constexpr int kJustifyCentre = 1;
inline constexpr int kJustifyRight = 2;
inline constexpr int kJustifyLeftDigit = '0';
inline constexpr int kJustifyCentreDigit = '1';
inline constexpr int kJustifyRightDigit = '2';

// ESC ! n bits.
inline constexpr int kModeEmphasizedBit = 0x08;
inline constexpr int kModeDoubleHeightBit = 0x10;
inline constexpr int kModeDoubleWidthBit = 0x20;

// GS V m: the cut functions. A and its digit form cut where the paper stands (GS V m); B, C and D
// feed to the cutter first and take a feed amount (GS V m n).
inline constexpr int kCutFullA = 0;
inline constexpr int kCutPartialA = 1;
inline constexpr int kCutFullADigit = '0';
inline constexpr int kCutPartialADigit = '1';
inline constexpr int kCutFullB = 65;
inline constexpr int kCutPartialB = 66;
inline constexpr int kCutFullC = 97;
inline constexpr int kCutPartialC = 98;
inline constexpr int kCutFullD = 103;
inline constexpr int kCutPartialD = 104;

// The sequences the tickets and the long test page are made of.
inline constexpr std::array<int, 2> kInitialize{ESC, kInitializeCode};
inline constexpr std::array<int, 3> kAlignLeft{ESC, kJustificationCode, kJustifyLeft};
inline constexpr std::array<int, 3> kAlignCenter{ESC, kJustificationCode, kJustifyCentre};
inline constexpr std::array<int, 3> kAlignRight{ESC, kJustificationCode, kJustifyRight};
inline constexpr std::array<int, 3> kModeNormal{ESC, kPrintModeCode, 0};
inline constexpr std::array<int, 3> kModeEmphasized{ESC, kPrintModeCode, kModeEmphasizedBit};
inline constexpr std::array<int, 3> kModeDoubleSize{ESC, kPrintModeCode, kModeDoubleHeightBit | kModeDoubleWidthBit};
inline constexpr int kLineFeed = LF;
inline constexpr std::array<int, 4> kCutFull{GS, kCutCode, kCutFullB, 0};
inline constexpr std::array<int, 4> kCutPartial{GS, kCutCode, kCutPartialB, 0};
// 50 ms on, 500 ms off: long enough for every drawer solenoid we know of, short enough to be one click.
inline constexpr std::array<int, 5> kDrawerKickPin2{ESC, kDrawerKickCode, kDrawerPin2, 25, 250};

} // namespace zorvi::escpos
