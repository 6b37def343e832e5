#pragma once

#include "app/color.h"

#include <QString>

#include <chrono>
#include <cstdint>

namespace zorvi {

// Light colour scheme derived from one seed colour: tones of the seed's hue for the accents and
// nearly grey tones of it for surfaces.
struct ZorviTheme {
    static constexpr std::uint32_t kSeedColor = 0xFF2196F3;
    // How long a change of colours animates.
    static constexpr std::chrono::milliseconds kThemeAnimationDuration{200};
    // Pixel sizes of the medium headline and large body text.
    static constexpr int kHeadlineMediumPixels = 28;
    static constexpr int kBodyLargePixels = 16;

    Color seed;
    Color primary;
    Color onPrimary;
    Color primaryContainer;
    Color onPrimaryContainer;
    Color surface;
    Color onSurface;
    Color onSurfaceVariant;
    Color outline;
    Color error;
    Color onError;

    static ZorviTheme fromSeed(std::uint32_t seed);
    static const ZorviTheme &current();

    // The style sheet of the shell's own widgets.
    QString styleSheet() const;
    // Applies the current theme's style sheet to every window of the default display.
    static void install();
};

} // namespace zorvi
