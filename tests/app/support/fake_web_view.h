#pragma once

#include "app/webview/web_view_controller.h"
#include "core/shell/connectivity.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace zorvi::testing {

// What the page asked of its web view; outlives the controller so disposal can be checked.
struct WebViewRecord {
    QStringList calls;
    QStringList scripts;
    NavigationDelegate delegate;
    std::function<void(const QString &)> channel;
};

class FakeWebViewController final : public WebViewController
{
public:
    explicit FakeWebViewController(std::shared_ptr<WebViewRecord> record) : m_record(std::move(record)) {}

    void enableJavaScript() override { m_record->calls << "enableJavaScript"; }
    void addJavaScriptChannel(const QString &name, std::function<void(const QString &)> onMessage) override
    {
        m_record->calls << "addJavaScriptChannel " + name;
        m_record->channel = std::move(onMessage);
    }
    void setNavigationDelegate(NavigationDelegate delegate) override
    {
        m_record->calls << "setNavigationDelegate";
        m_record->delegate = std::move(delegate);
    }
    void loadRequest(const QUrl &url) override { m_record->calls << "loadRequest " + url.toString(); }
    void setBackgroundColor(const QColor &color) override
    {
        m_record->calls << "setBackgroundColor " + color.name(QColor::HexArgb);
    }
    Task<> runJavaScript(const QString &script) override;
    void reload() override { m_record->calls << "reload"; }
    QWidget *view() override
    {
        if (!m_view)
            m_view = new QWidget();
        return m_view;
    }
    ~FakeWebViewController() override
    {
        if (m_view && !m_view->parent())
            delete m_view;
    }

private:
    std::shared_ptr<WebViewRecord> m_record;
    QPointer<QWidget> m_view;
};

// Reports connection kinds when the test says so.
class FakeConnectivityMonitor final : public ConnectivityMonitor
{
public:
    ProviderSubscription subscribe(ReportHandler onReport, ErrorHandler) override
    {
        m_report = std::move(onReport);
        return ProviderSubscription([this] { m_report = {}; });
    }
    void report(const ConnectionKinds &kinds)
    {
        if (m_report)
            m_report(kinds);
    }

private:
    ReportHandler m_report;
};

} // namespace zorvi::testing
