/*
 * Builds GTK drawing areas that cairo paints at whatever size they get. newIcon pairs a painter
 * function with a colour in a heap IconData, which GTK holds as the draw function's data and
 * deletes through the destroy notify. drawIcon centres a square of the smaller side, sets the
 * colour, and passes that side to the painter, so each coordinate is a fraction of s.
 */
#include "app/widgets/icons.h"

#include <gtk/gtk.h>

#include <cmath>

namespace zorvi {

namespace {

using Painter = void (*)(cairo_t *cr, double size);

void setColor(cairo_t *cr, const Color &color)
{
    // Color channels run 0 to 255 and cairo takes 0 to 1, so each is divided by 255: 255 becomes
    // 1.0.
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0);
}

struct IconData {
    Painter paint;
    Color color;
};

void drawIcon(GtkDrawingArea *, cairo_t *cr, int width, int height, gpointer data)
{
    const auto *icon = static_cast<const IconData *>(data);
    const double size = std::min(width, height);
    // Centres the square: a 60 by 40 area gives size 40 and moves x by 10.
    cairo_translate(cr, (width - size) / 2, (height - size) / 2);
    setColor(cr, icon->color);
    icon->paint(cr, size);
}

GtkWidget *newIcon(int size, const Color &color, Painter paint)
{
    GtkWidget *area = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area), size);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area), size);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), drawIcon, new IconData{paint, color},
                                   [](gpointer data) { delete static_cast<IconData *>(data); });
    return area;
}

void paintWifiOff(cairo_t *cr, double s)
{
    const double baseX = s / 2, baseY = s * 0.82;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, s * 0.08);
    // Three arcs around the base point, 45 degrees each side of vertical.
    for (double radius : {s * 0.62, s * 0.43, s * 0.24}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, baseX, baseY, radius, -M_PI * 3 / 4, -M_PI / 4);
    }
    cairo_stroke(cr);
    cairo_arc(cr, baseX, baseY, s * 0.06, 0, 2 * M_PI);
    cairo_fill(cr);
    // The strike: a gap cut out of the arcs under a line in the icon colour.
    cairo_save(cr);
    // CLEAR erases everything under this wide stroke, cutting a transparent gap twice the drawn
    // line's width; restore brings back the normal operator.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_set_line_width(cr, s * 0.16);
    cairo_move_to(cr, s * 0.12, s * 0.1);
    cairo_line_to(cr, s * 0.88, s * 0.9);
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_set_line_width(cr, s * 0.08);
    cairo_move_to(cr, s * 0.12, s * 0.1);
    cairo_line_to(cr, s * 0.88, s * 0.9);
    cairo_stroke(cr);
}

void paintRefresh(cairo_t *cr, double s)
{
    const double cx = s / 2, cy = s / 2, radius = s * 0.3;
    const double openEnd = -M_PI / 3; // 60 degrees above the horizontal, the arrow's tip
    cairo_set_line_width(cr, s * 0.11);
    // The arc runs from 10 to 300 degrees past the tip angle, leaving a 70-degree gap where the
    // arrowhead sits.
    cairo_arc(cr, cx, cy, radius, openEnd + M_PI * 10 / 180, openEnd + M_PI * 300 / 180);
    cairo_stroke(cr);
    const double tipX = cx + std::cos(openEnd) * radius, tipY = cy + std::sin(openEnd) * radius;
    cairo_move_to(cr, tipX - s * 0.02, tipY - s * 0.17);
    cairo_line_to(cr, tipX + s * 0.16, tipY + s * 0.03);
    cairo_line_to(cr, tipX - s * 0.1, tipY + s * 0.1);
    cairo_close_path(cr);
    cairo_fill(cr);
}

} // namespace

GtkWidget *newWifiOffIcon(int size, const Color &color)
{
    return newIcon(size, color, paintWifiOff);
}

GtkWidget *newRefreshIcon(int size, const Color &color)
{
    return newIcon(size, color, paintRefresh);
}

} // namespace zorvi
