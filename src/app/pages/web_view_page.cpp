/*
 * Builds the page's GTK stack with three children and keeps the visible child in step with the
 * state. The children are an activity spinner, the offline page, and a web layer: an overlay with
 * the controller's view, a progress bar at the top, and a printer banner above a connectivity
 * banner at the bottom. The state is created and initialised in the constructor. updateScreen then
 * runs on every stateChanged signal, on every connectivity change, and once at the end of
 * construction. The query methods read the widgets back, counting one as shown only while the web
 * layer is the stack's visible child.
 */
#include "app/pages/web_view_page.h"

#include "app/pages/offline_page.h"
#include "core/shell/connectivity.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace zorvi {

namespace {

constexpr const char *kBannerText = "No Internet Connection";

// A 40×40 spinner, centred and already spinning, shown until the state is initialised.
GtkWidget *newActivityIndicator()
{
    GtkWidget *spinner = gtk_spinner_new();
    gtk_widget_set_size_request(spinner, 40, 40);
    gtk_widget_set_halign(spinner, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(spinner, GTK_ALIGN_CENTER);
    gtk_spinner_start(GTK_SPINNER(spinner));
    return spinner;
}

} // namespace

WebViewPage::WebViewPage(ProviderContainer &container, WebShellSeams seams,
                         _WebViewPageState::ControllerFactory makeController, Clock &clock, LogSink &log,
                         QString initialUrl)
    : m_container(container)
{
    // The state is created first because the offline page's retry callback, the controller's view
    // and updateScreen all go through it.
    m_state = std::make_unique<_WebViewPageState>(container, std::move(seams), std::move(makeController), clock, log,
                                                  std::move(initialUrl));

    m_stack = ObjectRef<GtkWidget>::sink(gtk_stack_new());
    gtk_widget_set_name(m_stack, "webViewPage");
    gtk_widget_add_css_class(m_stack, "zorvi-page");
    gtk_widget_set_hexpand(m_stack, TRUE);
    gtk_widget_set_vexpand(m_stack, TRUE);

    m_initializing = newActivityIndicator();
    gtk_stack_add_child(GTK_STACK(m_stack.get()), m_initializing);

    // Retry goes through the state, which reloads the controller; the offline screen leaves only
    // when the reload's page start clears the error.
    m_offline = std::make_unique<OfflinePage>([this] { m_state->retry(); });
    gtk_stack_add_child(GTK_STACK(m_stack.get()), m_offline->widget());

    // The web view fills the layer; the progress bar and the banner lie over its edges.
    m_webLayer = gtk_overlay_new();
    gtk_widget_set_name(m_webLayer, "webLayer");
    m_progress = gtk_progress_bar_new();
    gtk_widget_set_name(m_progress, "pageProgress");
    gtk_widget_add_css_class(m_progress, "zorvi-linear");
    gtk_widget_set_valign(m_progress, GTK_ALIGN_START);
    gtk_overlay_add_overlay(GTK_OVERLAY(m_webLayer), m_progress);
    // The printer banner sits above the connectivity banner at the bottom edge.
    GtkWidget *banners = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_valign(banners, GTK_ALIGN_END);
    // The banners take no pointer input, so clicks near the bottom edge still reach the web view
    // under them.
    gtk_widget_set_can_target(banners, FALSE);
    // Starts empty; updateScreen sets the printer problems text and hides the label while that
    // text is empty.
    m_printerBanner = gtk_label_new(nullptr);
    gtk_widget_set_name(m_printerBanner, "printerBanner");
    gtk_widget_add_css_class(m_printerBanner, "zorvi-banner");
    gtk_label_set_wrap(GTK_LABEL(m_printerBanner), TRUE);
    gtk_box_append(GTK_BOX(banners), m_printerBanner);
    m_banner = gtk_label_new(kBannerText);
    gtk_widget_set_name(m_banner, "offlineBanner");
    gtk_widget_add_css_class(m_banner, "zorvi-banner");
    gtk_widget_set_valign(m_banner, GTK_ALIGN_END);
    gtk_widget_set_can_target(m_banner, FALSE);
    gtk_box_append(GTK_BOX(banners), m_banner);
    gtk_overlay_add_overlay(GTK_OVERLAY(m_webLayer), banners);
    gtk_stack_add_child(GTK_STACK(m_stack.get()), m_webLayer);

    // Initialisation precedes the first screen.
    m_state->initialize();
    // Either the controller or its view may be null; then the layer keeps no child, and the
    // destructor skips detaching it.
    if (auto *controller = m_state->controller()) {
        if (GtkWidget *view = controller->view()) {
            gtk_widget_set_hexpand(view, TRUE);
            gtk_widget_set_vexpand(view, TRUE);
            gtk_overlay_set_child(GTK_OVERLAY(m_webLayer), view);
        }
    }

    // m_state is the connection's context object, so the connection ends when the state is
    // destroyed.
    QObject::connect(m_state.get(), &_WebViewPageState::stateChanged, m_state.get(), [this] { updateScreen(); });
    // The reported value is ignored; updateScreen reads isConnectedProvider itself.
    m_connectivity = container.listen(isConnectedProvider, [this](const bool &) { updateScreen(); });
    updateScreen();
}

WebViewPage::~WebViewPage()
{
    // Stops connectivity callbacks first, so none runs updateScreen while the page is being torn
    // down.
    m_connectivity.reset();
    // The controller's view leaves the layout before the controller goes with the state.
    if (gtk_overlay_get_child(GTK_OVERLAY(m_webLayer)))
        gtk_overlay_set_child(GTK_OVERLAY(m_webLayer), nullptr);
    // The state, and with it the controller, goes only after its view has left the overlay.
    m_state.reset();
}

void WebViewPage::updateScreen()
{
    // Counts every call, including those that return early for the spinner or the offline screen.
    ++m_screenUpdates;
    GtkStack *stack = GTK_STACK(m_stack.get());
    const auto screen = m_state->screen();
    // Before initialisation the spinner shows, whatever the connectivity.
    if (screen == _WebViewPageState::Screen::notInitialized) {
        gtk_stack_set_visible_child(stack, m_initializing);
        return;
    }
    const bool connected = m_container.read(isConnectedProvider);
    // The offline screen stands for any error: a blocked initial address, a refused top-level
    // navigation or an unreachable host. It is not tied to the connectivity provider.
    if (screen == _WebViewPageState::Screen::offline) {
        gtk_stack_set_visible_child(stack, m_offline->widget());
        return;
    }
    gtk_stack_set_visible_child(stack, m_webLayer);
    // The state stores percent / 100, so a report of 120 becomes 1.2 and is clamped to 1.0, and a
    // negative one becomes 0.0.
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_progress), std::clamp(m_state->_progress, 0.0, 1.0));
    // The bar stays while the page is loading or the progress is below 1.0, which matches
    // showsProgressBar.
    gtk_widget_set_visible(m_progress, m_state->showsProgressBar());
    gtk_widget_set_visible(m_banner, !connected);
    // The UTF-8 bytes are kept in a named array so the pointer passed to GTK stays valid during
    // the call.
    const QByteArray printerProblems = m_state->printerProblems().toUtf8();
    gtk_label_set_text(GTK_LABEL(m_printerBanner), printerProblems.constData());
    // An empty text hides the printer banner; any text shows it.
    gtk_widget_set_visible(m_printerBanner, !printerProblems.isEmpty());
}

bool WebViewPage::showsLayer(GtkWidget *layer) const
{
    // Widget visibility alone is not enough: updateScreen leaves the banners and bar untouched
    // while another child is on top, so their visibility may be stale.
    return gtk_stack_get_visible_child(GTK_STACK(m_stack.get())) == m_webLayer && gtk_widget_get_visible(layer);
}

bool WebViewPage::bannerShown() const
{
    return showsLayer(m_banner);
}

QString WebViewPage::printerBannerText() const
{
    if (!showsLayer(m_printerBanner))
        return {};
    return QString::fromUtf8(gtk_label_get_text(GTK_LABEL(m_printerBanner)));
}

bool WebViewPage::progressBarShown() const
{
    return showsLayer(m_progress);
}

double WebViewPage::progressBarFraction() const
{
    // Returns the last fraction set, whether or not the bar is shown.
    return gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(m_progress));
}

} // namespace zorvi
