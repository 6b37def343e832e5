#pragma once

#include <glib-object.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace zorvi {

// A window the web application opened beside itself. It is a view of its own, not one related to
// the application's: related views share the application's user content, its print bridge and
// its top-frame rules included, whatever content manager they are given. So the window has no
// opener and gets nothing of the bridge; every address it loads is judged as a load outside the
// top-level frame. A window that shows no allowed page within `settleLimit` is closed.
class NewWindow final : public QObject
{
public:
    // True lets the window load `url`; asked for every navigation of the window.
    using Judge = std::function<bool(const QString &url)>;

    NewWindow(WebKitUserContentManager *contentManager, WebKitSettings *settings, Judge judge,
              std::chrono::milliseconds settleLimit);
    ~NewWindow() override;

    void load(const QString &url);
    void close();
    bool isOpen() const { return m_window != nullptr; }
    bool isSettled() const { return m_settled; }
    WebKitWebView *view() const { return m_view; }

private:
    static gboolean onDecidePolicy(WebKitWebView *view, GObject *decision, int type, gpointer self);
    static void onLoadChanged(WebKitWebView *view, int event, gpointer self);

    Judge m_judge;
    GtkWidget *m_window = nullptr;
    WebKitWebView *m_view = nullptr;
    QTimer m_settleTimer;
    bool m_settled = false;
};

} // namespace zorvi
