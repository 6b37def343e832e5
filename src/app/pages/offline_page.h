#pragma once

#include "app/widgets/object_ref.h"

#include <functional>

typedef struct _GtkWidget GtkWidget;

namespace zorvi {

// Shown in place of the web application when it cannot be reached. It only offers Retry; the
// web view page decides when it goes away.
class OfflinePage final
{
public:
    static constexpr int kIconSize = 80;
    static constexpr const char *kTitle = "No Internet Connection";
    static constexpr const char *kMessage = "Please check your connection and try again.";

    explicit OfflinePage(std::function<void()> onRetry);
    ~OfflinePage();
    OfflinePage(const OfflinePage &) = delete;
    OfflinePage &operator=(const OfflinePage &) = delete;

    GtkWidget *widget() const { return m_root; }
    GtkWidget *retryButton() const { return m_retry; }

private:
    static void onRetryClicked(GtkWidget *button, OfflinePage *page);

    std::function<void()> m_onRetry;
    ObjectRef<GtkWidget> m_root;
    GtkWidget *m_retry = nullptr;
};

} // namespace zorvi
