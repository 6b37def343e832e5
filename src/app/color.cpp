/*
 * Converts between 8-bit RGB and HSL with the usual hexagonal hue model; alpha takes no part, and
 * fromHsl passes it through.
 */
#include "app/color.h"

#include <algorithm>
#include <cmath>

namespace zorvi {

Hsl toHsl(const Color &color)
{
    const double r = color.red / 255.0, g = color.green / 255.0, b = color.blue / 255.0;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    const double chroma = high - low;
    Hsl hsl;
    hsl.lightness = (high + low) / 2;
    // Grey has no hue, so hue and saturation stay 0; returning here also avoids dividing by a zero
    // chroma.
    if (chroma == 0)
        return hsl;
    hsl.saturation = chroma / (1 - std::abs(2 * hsl.lightness - 1));
    double sector;
    if (high == r)
        sector = std::fmod((g - b) / chroma + 6, 6);
    else if (high == g)
        sector = (b - r) / chroma + 2;
    else
        sector = (r - g) / chroma + 4;
    hsl.hue = sector * 60;
    return hsl;
}

Color fromHsl(const Hsl &hsl, std::uint8_t alpha)
{
    const double lightness = std::clamp(hsl.lightness, 0.0, 1.0);
    const double chroma = (1 - std::abs(2 * lightness - 1)) * std::clamp(hsl.saturation, 0.0, 1.0);
    // Wraps any hue, negative or past 360, into six sectors: -30 becomes 330, which is sector 5.5,
    // and the default case takes it.
    const double sector = std::fmod(std::fmod(hsl.hue, 360) + 360, 360) / 60;
    const double second = chroma * (1 - std::abs(std::fmod(sector, 2) - 1));
    double r = 0, g = 0, b = 0;
    switch (int(sector)) {
    case 0: r = chroma, g = second; break;
    case 1: r = second, g = chroma; break;
    case 2: g = chroma, b = second; break;
    case 3: g = second, b = chroma; break;
    case 4: r = second, b = chroma; break;
    default: r = chroma, b = second; break;
    }
    // Example: hue 120, saturation 1 and lightness 0.5 give chroma 1, sector 2, second 0 and base
    // 0, so green is 255 and red and blue are 0.
    const double base = lightness - chroma / 2;
    const auto channel = [base](double value) { return std::uint8_t(std::lround((value + base) * 255)); };
    return {channel(r), channel(g), channel(b), alpha};
}

} // namespace zorvi
