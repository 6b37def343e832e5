#include "app/pages/offline_page.h"

#include "app/theme.h"
#include "app/widgets/icons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorvi {

OfflinePage::OfflinePage(std::function<void()> onRetry, QWidget *parent) : QWidget(parent), m_onRetry(std::move(onRetry))
{
    const ZorviTheme &theme = ZorviTheme::current();
    setObjectName(QStringLiteral("offlinePage"));
    setAutoFillBackground(true);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("offlineIcon"));
    icon->setPixmap(wifiOffPixmap(kIconSize, theme.onSurfaceVariant, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);

    auto *title = new QLabel(QStringLiteral("No Internet Connection"), this);
    title->setObjectName(QStringLiteral("offlineTitle"));
    QFont headline = title->font();
    headline.setPixelSize(ZorviTheme::kHeadlineMediumPixels);
    title->setFont(headline);
    title->setAlignment(Qt::AlignCenter);

    auto *message = new QLabel(QStringLiteral("Please check your connection and try again."), this);
    message->setObjectName(QStringLiteral("offlineMessage"));
    QFont body = message->font();
    body.setPixelSize(ZorviTheme::kBodyLargePixels);
    message->setFont(body);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);

    m_retry = new QPushButton(refreshIcon(20, theme.onPrimary), QStringLiteral("Retry"), this);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setProperty("filled", true);
    m_retry->setCursor(Qt::PointingHandCursor);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(message);
    layout->addSpacing(32);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

} // namespace zorvi
