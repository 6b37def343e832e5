#pragma once

#include "app/kiosk/kiosk_mode.h"
#include "app/pages/web_view_page.h"
#include "app/widgets/object_ref.h"
#include "core/async/clock.h"
#include "core/log/log_sink.h"
#include "core/providers/provider_container.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace zorvi {

// The application window: title, theme and locale, with the web view page as its only screen.
class ZorviPosApp final
{
public:
    static constexpr const char *kTitle = "Zorvi POS";
    static QLocale supportedLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

    ZorviPosApp(ProviderContainer &container, Clock &clock, LogSink &log,
                _WebViewPageState::ControllerFactory makeController);
    ~ZorviPosApp();
    ZorviPosApp(const ZorviPosApp &) = delete;
    ZorviPosApp &operator=(const ZorviPosApp &) = delete;

    GtkWindow *window() const;
    QString windowTitle() const;
    void show();
    // Full screen without a frame until staff leave it on purpose (see KioskMode); the window
    // cannot be closed meanwhile.
    void enterKioskMode();
    KioskMode *kioskMode() const { return m_kiosk.get(); }
    // Called when the user closes the window.
    void setOnCloseRequest(std::function<void()> onClose) { m_onClose = std::move(onClose); }

    // The home screen; null when it could not be built (see the constructor).
    WebViewPage *home() const { return m_home.get(); }
    // The text shown in place of a home screen that could not be built.
    QString homeFault() const { return m_homeFault; }
    int updateCount() const { return m_updates; }

    // Applies title, theme and locale to the running application.
    static void applyApplicationSettings();

private:
    void update();
    static gboolean onCloseRequest(GtkWindow *window, ZorviPosApp *app);

    ProviderContainer &m_container;
    LogSink &m_log;
    ProviderSubscription m_configSubscription;
    ObjectRef<GtkWidget> m_window;
    std::unique_ptr<WebViewPage> m_home;
    std::unique_ptr<KioskMode> m_kiosk;
    QString m_homeFault;
    std::function<void()> m_onClose;
    int m_updates = 0;
};

} // namespace zorvi
