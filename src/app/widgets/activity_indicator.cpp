/*
 * Spins a 270-degree arc in the theme's primary colour; a 16 ms timer turns it 6 degrees per tick,
 * about one turn a second, and runs only while the widget is shown.
 */
#include "app/widgets/activity_indicator.h"

#include "app/theme.h"

#include <QPainter>

namespace zorvi {

ActivityIndicator::ActivityIndicator(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = 4.0;
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    p.setPen(QPen(ZorviTheme::current().primary, stroke, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree; negating the start makes the arc turn clockwise.
    p.drawArc(box, -m_angle * 16, 270 * 16);
}

void ActivityIndicator::showEvent(QShowEvent *)
{
    m_timer.start();
}

void ActivityIndicator::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

} // namespace zorvi
