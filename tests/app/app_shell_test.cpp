/*
 * Tests the application root and the pieces it shows. Reading the config provider with no override
 * throws NotImplementedError. With a production config and a fake web view controller, the window
 * shows the web view page with the expected title, locale and theme. Without the override, the
 * window still builds and shows the page's build fault in the page's place. The remaining tests
 * check that the theme's light scheme follows its seed hue and that the offline page calls its
 * retry callback once per click. Each test builds its own ProviderContainer, so overrides never
 * carry from one test into the next.
 */
#include "app/app.h"
#include "app/pages/offline_page.h"
#include "app/prod_config.h"
#include "app/theme.h"
#include "core/async/virtual_clock.h"
#include "support/fake_web_view.h"
#include "support/widget_tree.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;

TEST(AppConfig, MissingRootOverrideFailsWithNotImplemented)
{
    // An empty container: nothing overrides appConfigProvider, so reading it must throw.
    ProviderContainer container;
    try {
        container.read(appConfigProvider);
        FAIL() << "expected the not-implemented error";
    } catch (const NotImplementedError &error) {
        // Only the prefix is fixed; the text after "in " is not checked here.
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
    // Called before the app is constructed, because the application name and locale asserted below
    // are process-wide. The next test skips it and checks only the window title.
    ZorviPosApp::applyApplicationSettings();
    // The factory ignores the page state and hands every controller the same shared record.
    ZorviPosApp app(container, clock, log,
                    [record](_WebViewPageState &) { return std::make_unique<FakeWebViewController>(record); });

    EXPECT_EQ(app.windowTitle(), "Zorvi POS");
    EXPECT_STREQ(g_get_application_name(), "Zorvi POS");
    EXPECT_EQ(QLocale().name(), "en_US");
    ASSERT_NE(app.home(), nullptr);
    EXPECT_EQ(gtk_window_get_child(app.window()), app.home()->widget()) << "the page is the window's only content";
    EXPECT_EQ(app.home()->state().screen(), _WebViewPageState::Screen::loading) << "the home screen at once, no splash";
    EXPECT_EQ(container.read(appConfigProvider), config) << "the one instance given at start";
    EXPECT_EQ(ZorviTheme::kThemeAnimationDuration.count(), 200);
    EXPECT_EQ(ZorviTheme::current().seed.argb(), 0xFF2196F3u);
    EXPECT_TRUE(ZorviTheme::current().styleSheet().contains("200ms")) << "colour changes animate over the duration";
    EXPECT_EQ(app.updateCount(), 1);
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
    EXPECT_EQ(app.updateCount(), 1);
    // The page's constructor reads appConfigProvider without a guard, so it throws and no home
    // page exists. The app still builds and puts a fault widget in the window instead.
    EXPECT_EQ(app.home(), nullptr) << "the page's own read is not guarded";
    GtkWidget *fault = gtk_window_get_child(app.window());
    ASSERT_NE(fault, nullptr);
    EXPECT_STREQ(gtk_widget_get_name(fault), "homeBuildError");
    // The fault widget's first label carries the same NotImplementedError text as the first test.
    EXPECT_TRUE(labelTexts(fault).value(0).startsWith("AppConfig must be overridden in ")) << labelTexts(fault).join('|').toStdString();
}

TEST(ZorviTheme, LightSchemeFromTheSeedHue)
{
    const ZorviTheme theme = ZorviTheme::fromSeed(ZorviTheme::kSeedColor);
    const double seedHue = toHsl(theme.seed).hue;
    // Both accents must lie within 2 degrees of the seed's hue.
    for (const Color &accent : {theme.primary, theme.primaryContainer})
        EXPECT_NEAR(toHsl(accent).hue, seedHue, 2);
    // The lightness bounds make the scheme a light one: primary below 0.5, surface above 0.95 and
    // the text on it below 0.2.
    EXPECT_LT(toHsl(theme.primary).lightness, 0.5) << "light brightness: dark accents on a light surface";
    EXPECT_GT(toHsl(theme.surface).lightness, 0.95);
    EXPECT_LT(toHsl(theme.onSurface).lightness, 0.2);
}

TEST(OfflinePageScreen, TextsAndRetryOncePerPress)
{
    int retries = 0;
    OfflinePage page([&retries] { ++retries; });
    // Labels come in tree order: title, explanation, then the button's text.
    EXPECT_EQ(labelTexts(page.widget()),
              (QStringList{"No Internet Connection", "Please check your connection and try again.", "Retry"}));
    GtkWidget *icon = findByName(page.widget(), "offlineIcon");
    ASSERT_NE(icon, nullptr);
    // The icon is the drawing area named offlineIcon, 80 pixels tall.
    EXPECT_EQ(gtk_drawing_area_get_content_height(GTK_DRAWING_AREA(icon)), 80);
    GtkWidget *retry = page.retryButton();
    EXPECT_EQ(labelTexts(retry), QStringList{"Retry"});
    // The refresh symbol is the button's only drawing area, beside its label.
    EXPECT_EQ(descendantsOfType(retry, GTK_TYPE_DRAWING_AREA).size(), 1u) << "the refresh symbol";
    EXPECT_TRUE(gtk_widget_has_css_class(retry, "zorvi-filled"));
    // Three clicks in a row must each reach the callback, and the button stays sensitive, so a
    // press never disables it for the next one.
    for (int i = 0; i < 3; ++i)
        click(retry);
    EXPECT_EQ(retries, 3);
    EXPECT_TRUE(gtk_widget_get_sensitive(retry));
    EXPECT_EQ(descendantsOfType(page.widget(), GTK_TYPE_BUTTON).size(), 1u) << "no other controls";
}
