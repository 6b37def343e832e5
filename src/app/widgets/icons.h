#pragma once

#include "app/color.h"

typedef struct _GtkWidget GtkWidget;

namespace zorvi {

// A Wi-Fi signal struck through, drawn at any size so it stays sharp on every screen.
GtkWidget *newWifiOffIcon(int size, const Color &color);
// A circular arrow for the Retry button.
GtkWidget *newRefreshIcon(int size, const Color &color);

} // namespace zorvi
