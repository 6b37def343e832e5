#pragma once

#include <QString>
#include <QStringList>

#include <gtk/gtk.h>

#include <vector>

namespace zorvi::testing {

// The widget and everything below it, depth first, in the order GTK lays them out.
inline std::vector<GtkWidget *> descendants(GtkWidget *root)
{
    std::vector<GtkWidget *> all{root};
    for (GtkWidget *child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        const auto below = descendants(child);
        all.insert(all.end(), below.begin(), below.end());
    }
    return all;
}

inline std::vector<GtkWidget *> descendantsOfType(GtkWidget *root, GType type)
{
    std::vector<GtkWidget *> found;
    for (GtkWidget *widget : descendants(root))
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
            found.push_back(widget);
    return found;
}

inline GtkWidget *findByName(GtkWidget *root, const char *name)
{
    for (GtkWidget *widget : descendants(root))
        if (QString::fromUtf8(gtk_widget_get_name(widget)) == QLatin1String(name))
            return widget;
    return nullptr;
}

// The texts of the labels below `root` that are not empty, in layout order.
inline QStringList labelTexts(GtkWidget *root)
{
    QStringList texts;
    for (GtkWidget *label : descendantsOfType(root, GTK_TYPE_LABEL)) {
        const QString text = QString::fromUtf8(gtk_label_get_text(GTK_LABEL(label)));
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

// A press of the button as the user makes it.
inline void click(GtkWidget *button)
{
    g_signal_emit_by_name(button, "clicked");
}

} // namespace zorvi::testing
