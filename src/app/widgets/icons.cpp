#include "app/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorvi {

QPixmap wifiOffPixmap(int size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QPointF base(s / 2, s * 0.82);
    QPen pen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Three arcs around the base point, 45 degrees each side of vertical.
    for (qreal radius : {s * 0.62, s * 0.43, s * 0.24}) {
        const QRectF box(base.x() - radius, base.y() - radius, 2 * radius, 2 * radius);
        p.drawArc(box, 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(base, s * 0.06, s * 0.06);
    // The strike: a gap in the background colour under a line in the icon colour.
    const QLineF strike(QPointF(s * 0.12, s * 0.1), QPointF(s * 0.88, s * 0.9));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(QPen(Qt::transparent, s * 0.16, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(strike);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(strike);
    return pixmap;
}

QIcon refreshIcon(int size, const QColor &color)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QRectF box(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
    p.setPen(QPen(color, s * 0.11, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(box, 60 * 16, 290 * 16);
    // Arrow head at the open end of the arc (60 degrees).
    const qreal angle = 60.0 * M_PI / 180.0;
    const QPointF tip(box.center().x() + std::cos(angle) * box.width() / 2,
                      box.center().y() - std::sin(angle) * box.height() / 2);
    QPainterPath head;
    head.moveTo(tip + QPointF(-s * 0.02, -s * 0.17));
    head.lineTo(tip + QPointF(s * 0.16, s * 0.03));
    head.lineTo(tip + QPointF(-s * 0.1, s * 0.1));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(head);
    return QIcon(pixmap);
}

} // namespace zorvi
