#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace zorvi {

// A Wi-Fi signal struck through, drawn for any size so it stays sharp on every screen.
QPixmap wifiOffPixmap(int size, const QColor &color, qreal devicePixelRatio = 1.0);
// A circular arrow for the Retry button.
QIcon refreshIcon(int size, const QColor &color);

} // namespace zorvi
