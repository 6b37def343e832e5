#pragma once

#include <QString>

#include <cstdint>

namespace zorvi {

// An sRGB colour with alpha, as the theme and the web view use it.
struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    static constexpr Color fromArgb(std::uint32_t argb)
    {
        return {std::uint8_t(argb >> 16), std::uint8_t(argb >> 8), std::uint8_t(argb), std::uint8_t(argb >> 24)};
    }
    constexpr std::uint32_t argb() const
    {
        return std::uint32_t(alpha) << 24 | std::uint32_t(red) << 16 | std::uint32_t(green) << 8 | blue;
    }
    // "#aarrggbb"
    QString argbName() const { return QStringLiteral("#%1").arg(argb(), 8, 16, QLatin1Char('0')); }
    // "#rrggbb", as style sheets write it.
    QString rgbName() const { return QStringLiteral("#%1").arg(argb() & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

    friend constexpr bool operator==(const Color &, const Color &) = default;
};

// Hue in degrees [0, 360), saturation and lightness in [0, 1].
struct Hsl {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
};

Hsl toHsl(const Color &color);
Color fromHsl(const Hsl &hsl, std::uint8_t alpha = 255);

} // namespace zorvi
