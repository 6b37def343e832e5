/*
 * Turns a page failure and the object's counters in a row into text: the log line written before a
 * reload, and the description given when reloading stops.
 */
#include "app/webview/page_recovery.h"

namespace zorvi {

QString PageRecovery::whatHappened(PageFailure failure)
{
    switch (failure) {
    case PageFailure::crashed:
        return QStringLiteral("The page's process crashed");
    case PageFailure::outOfMemory:
        return QStringLiteral("The page's process ran out of memory");
    case PageFailure::ended:
        return QStringLiteral("The page's process ended");
    case PageFailure::stoppedResponding:
        return QStringLiteral("The page stopped responding");
    }
    // Reached only for a value outside the enum; yields an empty text.
    return {};
}

QString PageRecovery::reloadLine(PageFailure failure, const QString &url, int pauseMs) const
{
    return QStringLiteral("WebView Error: %1; reloading %2 in %3 ms (attempt %4 of %5)")
        .arg(whatHappened(failure), url)
        .arg(pauseMs)
        .arg(m_failuresInARow)
        .arg(m_reloadsInARow);
}

QString PageRecovery::givingUpDescription(PageFailure failure) const
{
    // With no reloads yet, the failure alone is named. Three reloads give, for example, "The
    // page's process crashed again after 3 reloads in a row; press Retry to load it again".
    if (m_reloadsInARow == 0)
        return whatHappened(failure);
    return QStringLiteral("%1 again after %2 reloads in a row; press Retry to load it again")
        .arg(whatHappened(failure))
        .arg(m_reloadsInARow);
}

} // namespace zorvi
