#pragma once

#include "app/pages/web_view_page.h"
#include "core/async/clock.h"
#include "core/log/log_sink.h"
#include "core/providers/provider_container.h"

#include <QLocale>
#include <QString>
#include <QWidget>

namespace zorvi {

// The application window: title, theme and locale, with the web view page as its only screen.
class ZorviPosApp final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Zorvi POS";
    static QLocale supportedLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

    ZorviPosApp(ProviderContainer &container, Clock &clock, LogSink &log,
                _WebViewPageState::ControllerFactory makeController = {}, QWidget *parent = nullptr);

    // The home screen; null when it could not be built (see the constructor).
    WebViewPage *home() const { return m_home; }
    int buildCount() const { return m_buildCount; }
    // Applies title, theme and locale to the running application.
    static void applyApplicationSettings();

private:
    void build();

    ProviderContainer &m_container;
    ProviderSubscription m_configSubscription;
    WebViewPage *m_home = nullptr;
    int m_buildCount = 0;
};

} // namespace zorvi
