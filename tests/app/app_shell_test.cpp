#include "app/app.h"
#include "app/pages/offline_page.h"
#include "app/prod_config.h"
#include "app/theme.h"
#include "core/async/virtual_clock.h"
#include "support/fake_web_view.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;

TEST(AppConfig, MissingRootOverrideFailsWithNotImplemented)
{
    ProviderContainer container;
    try {
        container.read(appConfigProvider);
        FAIL() << "expected the not-implemented error";
    } catch (const NotImplementedError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("AppConfig must be overridden in ")) << error.what();
    }
}

TEST(ZorviPosAppRoot, ShowsTheWebViewPageWithTitleThemeAndLocale)
{
    const auto config = std::make_shared<const ProdConfig>();
    VirtualClock clock;
    MemoryLogSink log;
    auto record = std::make_shared<WebViewRecord>();
    ProviderContainer container({appConfigProvider.overrideWithValue(config),
                                 connectivityMonitorProvider.overrideWithValue(std::make_shared<FakeConnectivityMonitor>())});
    ZorviPosApp::applyApplicationSettings();
    ZorviPosApp app(container, clock, log,
                    [record](_WebViewPageState &) { return std::make_unique<FakeWebViewController>(record); });

    EXPECT_EQ(app.windowTitle(), "Zorvi POS");
    EXPECT_EQ(QLocale().name(), "en_US");
    ASSERT_NE(app.home(), nullptr);
    EXPECT_EQ(app.home()->state().screen(), _WebViewPageState::Screen::loading) << "the home screen at once, no splash";
    EXPECT_EQ(container.read(appConfigProvider), config) << "the one instance given at start";
    EXPECT_EQ(ZorviTheme::kThemeAnimationDuration.count(), 200);
    EXPECT_EQ(ZorviTheme::current().seed.rgba(), 0xFF2196F3u);
    EXPECT_EQ(app.buildCount(), 1);
}

TEST(ZorviPosAppRoot, BuildsWithoutTheRootOverrideAndShowsTheFaultOfItsPage)
{
    VirtualClock clock;
    MemoryLogSink log;
    auto record = std::make_shared<WebViewRecord>();
    ProviderContainer container({connectivityMonitorProvider.overrideWithValue(std::make_shared<FakeConnectivityMonitor>())});
    ZorviPosApp app(container, clock, log,
                    [record](_WebViewPageState &) { return std::make_unique<FakeWebViewController>(record); });

    EXPECT_EQ(app.windowTitle(), "Zorvi POS");
    EXPECT_EQ(app.buildCount(), 1);
    EXPECT_EQ(app.home(), nullptr) << "the page's own read is not guarded";
    const auto *fault = app.findChild<QLabel *>("homeBuildError");
    ASSERT_NE(fault, nullptr);
    EXPECT_TRUE(fault->text().startsWith("AppConfig must be overridden in ")) << fault->text().toStdString();
}

TEST(ZorviTheme, LightSchemeFromTheSeedHue)
{
    const ZorviTheme theme = ZorviTheme::fromSeed(ZorviTheme::kSeedColor);
    const int seedHue = theme.seed.hslHue();
    for (const QColor &accent : {theme.primary, theme.primaryContainer})
        EXPECT_NEAR(accent.hslHue(), seedHue, 2);
    EXPECT_LT(theme.primary.lightnessF(), 0.5) << "light brightness: dark accents on a light surface";
    EXPECT_GT(theme.surface.lightnessF(), 0.95);
    EXPECT_LT(theme.onSurface.lightnessF(), 0.2);
}

TEST(OfflinePageScreen, TextsAndRetryOncePerPress)
{
    int retries = 0;
    OfflinePage page([&retries] { ++retries; });
    QStringList texts;
    for (auto *label : page.findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    EXPECT_EQ(texts, (QStringList{"No Internet Connection", "Please check your connection and try again."}));
    const auto *icon = page.findChild<QLabel *>("offlineIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().deviceIndependentSize().height(), 80);
    QPushButton *retry = page.retryButton();
    EXPECT_EQ(retry->text(), "Retry");
    EXPECT_FALSE(retry->icon().isNull());
    for (int i = 0; i < 3; ++i)
        retry->click();
    EXPECT_EQ(retries, 3);
    EXPECT_TRUE(retry->isEnabled());
    EXPECT_EQ(page.findChildren<QPushButton *>().size(), 1) << "no other controls";
}
