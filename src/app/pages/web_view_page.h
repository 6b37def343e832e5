#pragma once

#include "app/pages/web_view_page_state.h"
#include "app/widgets/object_ref.h"

#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace zorvi {

class OfflinePage;

// The only screen: the web application, or the activity indicator before the web view is set up,
// or the offline screen; a progress bar while a page loads and a banner while the machine is offline.
class WebViewPage final
{
public:
    WebViewPage(ProviderContainer &container, WebShellSeams seams, _WebViewPageState::ControllerFactory makeController,
                Clock &clock, LogSink &log, QString initialUrl = QStringLiteral(ZORVI_INITIAL_URL));
    ~WebViewPage();
    WebViewPage(const WebViewPage &) = delete;
    WebViewPage &operator=(const WebViewPage &) = delete;

    GtkWidget *widget() const { return m_stack; }
    _WebViewPageState &state() { return *m_state; }
    // How often the screen was brought up to date with the state and the connectivity.
    int screenUpdateCount() const { return m_screenUpdates; }
    bool bannerShown() const;
    // The printer banner, beside the connectivity one: its text while shown, else empty.
    QString printerBannerText() const;
    bool progressBarShown() const;
    double progressBarFraction() const;
    OfflinePage *offlinePage() const { return m_offline.get(); }

private:
    void updateScreen();
    bool showsLayer(GtkWidget *layer) const;

    ProviderContainer &m_container;
    std::unique_ptr<_WebViewPageState> m_state;
    ProviderSubscription m_connectivity;
    ObjectRef<GtkWidget> m_stack;
    std::unique_ptr<OfflinePage> m_offline;
    GtkWidget *m_initializing = nullptr;
    GtkWidget *m_webLayer = nullptr;
    GtkWidget *m_progress = nullptr;
    GtkWidget *m_banner = nullptr;
    GtkWidget *m_printerBanner = nullptr;
    int m_screenUpdates = 0;
};

} // namespace zorvi
