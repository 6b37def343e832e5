#pragma once

#include <QString>

namespace zorvi {

// Why a page had to be brought back.
enum class PageFailure { crashed, outOfMemory, ended, stoppedResponding };

// Counts a page's failures in a row and says what to do about the next one: reload it, up to
// `reloadsInARow` times, then give up so that a page that fails on every load does not loop. A page
// that stays up for a while (settled), or a reload that staff ask for, starts the count afresh.
class PageRecovery final
{
public:
    explicit PageRecovery(int reloadsInARow) : m_reloadsInARow(reloadsInARow) {}

    // Counts `failure`; true when it is to be reloaded, false when the count is used up.
    bool shouldReload() { return ++m_failuresInARow <= m_reloadsInARow; }
    int failuresInARow() const { return m_failuresInARow; }
    int reloadsInARow() const { return m_reloadsInARow; }
    void settled() { m_failuresInARow = 0; }

    // The line that says what happened and what comes next.
    QString reloadLine(PageFailure failure, const QString &url, int pauseMs) const;
    // The description of the error that takes the page to the offline screen.
    QString givingUpDescription(PageFailure failure) const;

    static QString whatHappened(PageFailure failure);

private:
    int m_reloadsInARow;
    int m_failuresInARow = 0;
};

} // namespace zorvi
