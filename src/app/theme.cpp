#include "app/theme.h"

#include <algorithm>

namespace zorvi {

namespace {

// Tone 0 is black, 100 white; the hue stays the seed's.
QColor tone(const QColor &seed, double saturationScale, int toneValue)
{
    float h, s, l, a;
    seed.getHslF(&h, &s, &l, &a);
    return QColor::fromHslF(std::max(0.0f, h), std::clamp(float(s * saturationScale), 0.0f, 1.0f), toneValue / 100.0f);
}

} // namespace

ZorviTheme ZorviTheme::fromSeed(QRgb seedRgb)
{
    const QColor seed = QColor::fromRgba(seedRgb);
    ZorviTheme theme;
    theme.seed = seed;
    theme.primary = tone(seed, 0.9, 40);
    theme.onPrimary = Qt::white;
    theme.primaryContainer = tone(seed, 1.0, 90);
    theme.onPrimaryContainer = tone(seed, 1.0, 10);
    theme.surface = tone(seed, 0.08, 99);
    theme.onSurface = tone(seed, 0.08, 10);
    theme.onSurfaceVariant = tone(seed, 0.12, 30);
    theme.outline = tone(seed, 0.12, 50);
    theme.error = QColor(0xBA, 0x1A, 0x1A);
    theme.onError = Qt::white;
    return theme;
}

const ZorviTheme &ZorviTheme::current()
{
    static const ZorviTheme theme = fromSeed(kSeedColor);
    return theme;
}

QPalette ZorviTheme::palette() const
{
    QPalette p;
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, primaryContainer);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, primary);
    p.setColor(QPalette::ButtonText, onPrimary);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::PlaceholderText, onSurfaceVariant);
    p.setColor(QPalette::ToolTipBase, onSurface);
    p.setColor(QPalette::ToolTipText, surface);
    return p;
}

QString ZorviTheme::styleSheet() const
{
    return QStringLiteral(
               "QPushButton[filled=\"true\"] { background: %1; color: %2; border: none; border-radius: 18px; min-height: 16px;"
               " padding: 10px 24px; font-weight: 500; }"
               "QPushButton[filled=\"true\"]:hover { background: %3; }"
               "QPushButton[filled=\"true\"]:pressed { background: %4; }"
               "QProgressBar[linear=\"true\"] { background: %5; border: none; }"
               "QProgressBar[linear=\"true\"]::chunk { background: %1; }")
        .arg(primary.name(), onPrimary.name(), primary.lighter(115).name(), primary.darker(115).name(),
             primaryContainer.name());
}

} // namespace zorvi
