/*
 * Derives the shell's colour scheme from one ARGB seed by replacing lightness in HSL space,
 * renders it as a GTK style sheet, and installs that sheet for the default display. current()
 * builds the theme once, on first use. install() loads the style sheet into one CSS provider at
 * application priority. It does nothing on later calls or while no default display exists, so it
 * only takes effect once GTK has opened a display.
 */
#include "app/theme.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace zorvi {

namespace {

// Tone 0 is black, 100 white; the hue stays the seed's.
Color tone(const Color &seed, double saturationScale, int toneValue)
{
    // Only saturation is scaled (and clamped to 0..1); lightness is set outright, so tone 40 of
    // any seed has lightness 0.4 whatever the seed's own. Unlike shade, no alpha is passed to
    // fromHsl.
    Hsl hsl = toHsl(seed);
    hsl.saturation = std::clamp(hsl.saturation * saturationScale, 0.0, 1.0);
    hsl.lightness = toneValue / 100.0;
    return fromHsl(hsl);
}

Color shade(const Color &color, double lightnessDelta)
{
    Hsl hsl = toHsl(color);
    // Clamped, so a delta past black or white stops there; the colour's own alpha is kept.
    hsl.lightness = std::clamp(hsl.lightness + lightnessDelta, 0.0, 1.0);
    return fromHsl(hsl, color.alpha);
}

} // namespace

ZorviTheme ZorviTheme::fromSeed(std::uint32_t seedArgb)
{
    const Color seed = Color::fromArgb(seedArgb);
    ZorviTheme theme;
    theme.seed = seed;
    // Accents keep 90% or all of the seed's saturation, while surfaces, text and outline keep only
    // 8% to 12%, which makes them nearly grey.
    theme.primary = tone(seed, 0.9, 40);
    theme.onPrimary = Color::fromArgb(0xFFFFFFFF);
    theme.primaryContainer = tone(seed, 1.0, 90);
    theme.onPrimaryContainer = tone(seed, 1.0, 10);
    theme.surface = tone(seed, 0.08, 99);
    theme.onSurface = tone(seed, 0.08, 10);
    theme.onSurfaceVariant = tone(seed, 0.12, 30);
    theme.outline = tone(seed, 0.12, 50);
    theme.error = Color::fromArgb(0xFFBA1A1A);
    theme.onError = Color::fromArgb(0xFFFFFFFF);
    return theme;
}

const ZorviTheme &ZorviTheme::current()
{
    // A function-local static: built on the first call, with thread-safe initialisation, and
    // shared by every later call.
    static const ZorviTheme theme = fromSeed(kSeedColor);
    return theme;
}

QString ZorviTheme::styleSheet() const
{
    const QString transition = QStringLiteral("transition: background-color %1ms, color %1ms;")
                                   .arg(kThemeAnimationDuration.count());
    // The first multi-argument arg() fills %1 to %9, and the next two fill %10 and %11, because
    // each arg() replaces the lowest-numbered placeholders left. Their order therefore matters.
    // %9, the transition, appears twice. Hover is primary 0.06 lighter, and pressed is 0.06
    // darker.
    return QStringLiteral(
               "window.zorvi, .zorvi-page { background-color: %1; color: %2; %9 }\n"
               ".zorvi-headline { font-size: %10px; }\n"
               ".zorvi-body { font-size: %11px; }\n"
               "button.zorvi-filled { background: %3; color: %4; border: none; border-radius: 18px;"
               " padding: 10px 24px; font-weight: 500; box-shadow: none; %9 }\n"
               "button.zorvi-filled:hover { background: %5; }\n"
               "button.zorvi-filled:active { background: %6; }\n"
               "progressbar.zorvi-linear trough { background: %7; min-height: 4px; border: none; border-radius: 0; }\n"
               "progressbar.zorvi-linear progress { background: %3; min-height: 4px; min-width: 0; margin: 0; border: none; border-radius: 0; }\n"
               ".zorvi-banner { background-color: %8; color: #ffffff; padding: 8px; font-weight: 500; }\n")
        .arg(surface.rgbName(), onSurface.rgbName(), primary.rgbName(), onPrimary.rgbName(),
             shade(primary, 0.06).rgbName(), shade(primary, -0.06).rgbName(), primaryContainer.rgbName(),
             QStringLiteral("#d32f2f"), transition)
        .arg(kHeadlineMediumPixels)
        .arg(kBodyLargePixels);
}

void ZorviTheme::install()
{
    // Static, so the provider lives for the whole process and stays installed; a non-null provider
    // is also what makes later calls return early.
    static GtkCssProvider *provider = nullptr;
    GdkDisplay *display = gdk_display_get_default();
    if (provider || !display)
        return;
    provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, current().styleSheet().toUtf8().constData(), -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace zorvi
