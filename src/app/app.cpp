#include "app/app.h"

#include "app/app_config.h"
#include "app/pages/web_shell_seams.h"
#include "app/theme.h"

#include <QCoreApplication>

#include <gtk/gtk.h>

#include <exception>

namespace zorvi {

void ZorviPosApp::applyApplicationSettings()
{
    QLocale::setDefault(supportedLocale());
    g_set_application_name(kTitle);
    ZorviTheme::install();
}

ZorviPosApp::ZorviPosApp(ProviderContainer &container, Clock &clock, LogSink &log,
                         _WebViewPageState::ControllerFactory makeController)
    : m_container(container), m_log(log), m_onClose([] { QCoreApplication::quit(); })
{
    m_window = ObjectRef<GtkWidget>::sink(gtk_window_new());
    GtkWindow *window = GTK_WINDOW(m_window.get());
    gtk_widget_set_name(m_window, "zorviPosApp");
    gtk_widget_add_css_class(m_window, "zorvi");
    gtk_window_set_title(window, kTitle);
    gtk_window_set_default_size(window, 1280, 800);
    g_signal_connect(window, "close-request", G_CALLBACK(onCloseRequest), this);

    m_configSubscription = container.listen(appConfigProvider, [this](const AppConfigPtr &) { update(); });

    // The root builds even when its home screen cannot: the page's own first read of the
    // configuration is not guarded, so a container without one fails the page, not the window,
    // which then shows the fault in place of the page.
    try {
        m_home = std::make_unique<WebViewPage>(container, productionWebShellSeams(clock), std::move(makeController),
                                               clock, log, QStringLiteral(ZORVI_INITIAL_URL));
        gtk_window_set_child(window, m_home->widget());
    } catch (const std::exception &error) {
        m_homeFault = QString::fromUtf8(error.what());
        log.write(QStringLiteral("Zorvi POS: the home screen could not be built: ") + m_homeFault);
        GtkWidget *fault = gtk_label_new(error.what());
        gtk_widget_set_name(fault, "homeBuildError");
        gtk_label_set_wrap(GTK_LABEL(fault), TRUE);
        gtk_window_set_child(window, fault);
    }
    update();
}

ZorviPosApp::~ZorviPosApp()
{
    g_signal_handlers_disconnect_by_data(m_window.get(), this);
    m_kiosk.reset();
    // The window lets go of the page's widgets before the page goes.
    gtk_window_set_child(GTK_WINDOW(m_window.get()), nullptr);
    gtk_window_destroy(GTK_WINDOW(m_window.get()));
    m_home.reset();
}

GtkWindow *ZorviPosApp::window() const
{
    return GTK_WINDOW(m_window.get());
}

QString ZorviPosApp::windowTitle() const
{
    return QString::fromUtf8(gtk_window_get_title(window()));
}

void ZorviPosApp::show()
{
    gtk_window_present(window());
}

void ZorviPosApp::enterKioskMode()
{
    if (m_kiosk)
        return;
    GtkWidget *webView = m_home && m_home->state().controller() ? m_home->state().controller()->view() : nullptr;
    m_kiosk = std::make_unique<KioskMode>(window(), webView, m_log);
}

gboolean ZorviPosApp::onCloseRequest(GtkWindow *, ZorviPosApp *app)
{
    if (app->m_kiosk && app->m_kiosk->active())
        return TRUE;
    if (app->m_onClose)
        app->m_onClose();
    // The window goes with the application object, not before.
    return TRUE;
}

void ZorviPosApp::update()
{
    ++m_updates;
    // Watched so that a new configuration updates the root; its value is not used.
    try {
        (void)m_container.read(appConfigProvider);
    } catch (...) {
    }
}

} // namespace zorvi
