/*
 * Test doubles for the web view controller and the connectivity monitor. FakeWebViewController
 * does no web work: each call appends a line to a shared WebViewRecord, and the navigation
 * delegate and channel handler it is given are stored there, so a test can call them or inspect
 * them after the controller is gone. FakeConnectivityMonitor keeps the handler that subscribe
 * hands it and forwards report() to it. The lambda it gives the subscription clears that handler.
 */
#pragma once

#include "app/webview/web_view_controller.h"
#include "app/widgets/object_ref.h"
#include "core/shell/connectivity.h"

#include <QStringList>

#include <gtk/gtk.h>

#include <memory>

namespace zorvi::testing {

// What the page asked of its web view; outlives the controller so disposal can be checked.
struct WebViewRecord {
    QStringList calls;
    QStringList scripts;
    NavigationDelegate delegate;
    std::function<void(const QString &)> channel;
    // What the fake reports as the top frame's document; the last address loaded unless a test sets it.
    QString currentUrl;
};

class FakeWebViewController final : public WebViewController
{
public:
    // The record is shared with the test, so what was called stays readable after this controller
    // is destroyed.
    explicit FakeWebViewController(std::shared_ptr<WebViewRecord> record) : m_record(std::move(record)) {}

    void enableJavaScript() override { m_record->calls << "enableJavaScript"; }
    void addJavaScriptChannel(const QString &name, std::function<void(const QString &)> onMessage) override
    {
        m_record->calls << "addJavaScriptChannel " + name;
        // A later channel replaces the earlier handler. Only the last name's handler is kept,
        // though every name is logged in calls.
        m_record->channel = std::move(onMessage);
    }
    void setNavigationDelegate(NavigationDelegate delegate) override
    {
        m_record->calls << "setNavigationDelegate";
        m_record->delegate = std::move(delegate);
    }
    void loadRequest(const QUrl &url) override
    {
        m_record->calls << "loadRequest " + url.toString();
        m_record->currentUrl = url.toString();
    }
    void setBackgroundColor(const Color &color) override
    {
        m_record->calls << "setBackgroundColor " + color.argbName();
    }
    Task<> runJavaScript(const QString &script) override;
    void reload() override { m_record->calls << "reload"; }
    QString currentUrl() const override { return m_record->currentUrl; }
    GtkWidget *view() override
    {
        // Created on first call and kept for the controller's life, so every call returns the same
        // empty vertical box.
        if (!m_view)
            m_view = ObjectRef<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
        return m_view;
    }

private:
    std::shared_ptr<WebViewRecord> m_record;
    ObjectRef<GtkWidget> m_view;
};

// Reports connection kinds when the test says so.
class FakeConnectivityMonitor final : public ConnectivityMonitor
{
public:
    ProviderSubscription subscribe(ReportHandler onReport, ErrorHandler) override
    {
        m_report = std::move(onReport);
        // The lambda captures this, so the monitor must outlive the subscription it returns.
        return ProviderSubscription([this] { m_report = {}; });
    }
    void report(const ConnectionKinds &kinds)
    {
        // Reports made before subscribe, or after the handler was cleared, are dropped.
        if (m_report)
            m_report(kinds);
    }

private:
    ReportHandler m_report;
};

} // namespace zorvi::testing
