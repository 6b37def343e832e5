#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace zorvi {

// Shown in place of the web application when it cannot be reached. It only offers Retry; the
// web view page decides when it goes away.
class OfflinePage final : public QWidget
{
    Q_OBJECT
public:
    explicit OfflinePage(std::function<void()> onRetry, QWidget *parent = nullptr);

    QPushButton *retryButton() const { return m_retry; }

    static constexpr int kIconSize = 80;

private:
    std::function<void()> m_onRetry;
    QPushButton *m_retry = nullptr;
};

} // namespace zorvi
