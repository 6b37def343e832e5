/*
 * Builds the offline screen: a centred column holding a Wi‑Fi‑off icon, a headline, a body message
 * and a filled Retry button whose click runs the callback given to the constructor. The column is
 * held through m_root, and the other widgets are appended into it. The destructor disconnects the
 * click handler bound to this page, so a button that outlives the page no longer calls into it.
 */
#include "app/pages/offline_page.h"

#include "app/theme.h"
#include "app/widgets/icons.h"

#include <gtk/gtk.h>

namespace zorvi {

namespace {

// Centred and wrapped, so a long text breaks over several lines inside the narrow centred column
// instead of widening it.
GtkWidget *newText(const char *text, const char *styleClass)
{
    GtkWidget *label = gtk_label_new(text);
    gtk_widget_add_css_class(label, styleClass);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    return label;
}

} // namespace

OfflinePage::OfflinePage(std::function<void()> onRetry) : m_onRetry(std::move(onRetry))
{
    const ZorviTheme &theme = ZorviTheme::current();
    GtkWidget *column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // m_root keeps the column, and widget() hands it out; every other widget here is placed inside
    // it.
    m_root = ObjectRef<GtkWidget>::sink(column);
    gtk_widget_set_name(column, "offlinePage");
    gtk_widget_add_css_class(column, "zorvi-page");
    gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(column, 24);
    gtk_widget_set_margin_end(column, 24);

    GtkWidget *icon = newWifiOffIcon(kIconSize, theme.onSurfaceVariant);
    gtk_widget_set_name(icon, "offlineIcon");
    gtk_widget_set_halign(icon, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(column), icon);

    GtkWidget *title = newText(kTitle, "zorvi-headline");
    gtk_widget_set_margin_top(title, 24);
    gtk_box_append(GTK_BOX(column), title);

    GtkWidget *message = newText(kMessage, "zorvi-body");
    gtk_widget_set_margin_top(message, 12);
    gtk_box_append(GTK_BOX(column), message);

    GtkWidget *content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_append(GTK_BOX(content), newRefreshIcon(20, theme.onPrimary));
    gtk_box_append(GTK_BOX(content), gtk_label_new("Retry"));
    m_retry = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(m_retry), content);
    gtk_widget_set_name(m_retry, "retryButton");
    gtk_widget_add_css_class(m_retry, "zorvi-filled");
    gtk_widget_set_halign(m_retry, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(m_retry, 32);
    gtk_widget_set_cursor_from_name(m_retry, "pointer");
    // The page itself is the handler's data, which matches the static onRetryClicked signature;
    // the destructor removes the handler by that same pointer.
    g_signal_connect(m_retry, "clicked", G_CALLBACK(onRetryClicked), this);
    gtk_box_append(GTK_BOX(column), m_retry);
}

OfflinePage::~OfflinePage()
{
    // Removes every handler on the button whose data is this page, so a click after destruction
    // cannot reach a freed object.
    g_signal_handlers_disconnect_by_data(m_retry, this);
}

void OfflinePage::onRetryClicked(GtkWidget *, OfflinePage *page)
{
    // A page built with an empty callback ignores clicks.
    if (page->m_onRetry)
        page->m_onRetry();
}

} // namespace zorvi
