#include "app.h"

#include "config/env/app_config.h"
#include "features/shell/web_shell_seams.h"
#include "theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace zorvi {

void ZorviPosApp::applyApplicationSettings()
{
    QLocale::setDefault(supportedLocale());
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kTitle));
    const ZorviTheme &theme = ZorviTheme::current();
    QApplication::setPalette(theme.palette());
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(theme.styleSheet());
}

ZorviPosApp::ZorviPosApp(ProviderContainer &container, Clock &clock, LogSink &log,
                         _WebViewPageState::ControllerFactory makeController, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("zorviPosApp"));
    setWindowTitle(QString::fromUtf8(kTitle));
    setLocale(supportedLocale());
    setPalette(ZorviTheme::current().palette());
    setAutoFillBackground(true);
    resize(1280, 800);

    try {
        m_configSubscription = container.listen(appConfigProvider, [this](const AppConfigPtr &) { build(); });
    } catch (...) {
        // Without a configuration the root still shows; the page's own read reports the fault.
    }

    if (!makeController)
        makeController = WebViewPage::qtWebEngineController(log);
    m_home = new WebViewPage(container, productionWebShellSeams(clock), std::move(makeController), clock, log,
                             QStringLiteral(ZORVI_INITIAL_URL), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_home);
    build();
}

void ZorviPosApp::build()
{
    ++m_buildCount;
    // Watched so that a new configuration rebuilds the root; its value is not used.
    try {
        (void)m_container.read(appConfigProvider);
    } catch (...) {
    }
}

} // namespace zorvi
