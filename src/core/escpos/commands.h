#pragma once

#include <array>

// The ESC/POS words the tickets are written in: control bytes and the command sequences built from them.
namespace zorvi::escpos {

inline constexpr int ESC = 0x1B;
inline constexpr int GS = 0x1D;
inline constexpr int LF = 0x0A;

inline constexpr std::array<int, 2> kInitialize{ESC, '@'};
inline constexpr std::array<int, 3> kAlignLeft{ESC, 'a', 0};
inline constexpr std::array<int, 3> kAlignCenter{ESC, 'a', 1};
inline constexpr std::array<int, 3> kAlignRight{ESC, 'a', 2};
inline constexpr std::array<int, 3> kModeNormal{ESC, '!', 0};
inline constexpr std::array<int, 3> kModeEmphasized{ESC, '!', 0x08};
inline constexpr std::array<int, 3> kModeDoubleSize{ESC, '!', 0x30};
inline constexpr int kLineFeed = LF;
inline constexpr std::array<int, 4> kCutFull{GS, 'V', 65, 0};
inline constexpr std::array<int, 4> kCutPartial{GS, 'V', 66, 0};

} // namespace zorvi::escpos
