#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <chrono>

namespace zorvi {

// Light colour scheme derived from one seed colour: tones of the seed's hue for the accents and
// nearly grey tones of it for surfaces.
struct ZorviTheme {
    static constexpr QRgb kSeedColor = 0xFF2196F3;
    // How long a change between themes animates; the shell has one theme, so nothing animates yet.
    static constexpr std::chrono::milliseconds kThemeAnimationDuration{200};

    QColor seed;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor outline;
    QColor error;
    QColor onError;

    static ZorviTheme fromSeed(QRgb seed);
    static const ZorviTheme &current();

    QPalette palette() const;
    QString styleSheet() const;
    // Pixel sizes of the medium headline and large body text.
    static constexpr int kHeadlineMediumPixels = 28;
    static constexpr int kBodyLargePixels = 16;
};

} // namespace zorvi
