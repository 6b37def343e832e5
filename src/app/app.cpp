#include "app/app.h"

#include "app/app_config.h"
#include "app/pages/web_shell_seams.h"
#include "app/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>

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

    m_configSubscription = container.listen(appConfigProvider, [this](const AppConfigPtr &) { build(); });

    if (!makeController)
        makeController = WebViewPage::qtWebEngineController(log);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The root builds even when its home screen cannot: the page's own first read of the
    // configuration is not guarded, so a container without one fails the page, not the window,
    // which then shows the fault in place of the page.
    try {
        m_home = new WebViewPage(container, productionWebShellSeams(clock), std::move(makeController), clock, log,
                                 QStringLiteral(ZORVI_INITIAL_URL), this);
        layout->addWidget(m_home);
    } catch (const std::exception &error) {
        qWarning("Zorvi POS: the home screen could not be built: %s", error.what());
        auto *fault = new QLabel(QString::fromUtf8(error.what()), this);
        fault->setObjectName(QStringLiteral("homeBuildError"));
        fault->setAlignment(Qt::AlignCenter);
        fault->setWordWrap(true);
        layout->addWidget(fault);
    }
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
