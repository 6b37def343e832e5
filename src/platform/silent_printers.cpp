/*
 * Remembers, per printer, when a silent printer may be asked again. Any answer forgets the
 * printer, so only unexpired timers cause a skip.
 */
#include "platform/silent_printers.h"

namespace zorvi {

bool SilentPrinters::worthAsking(const QString &printer) const
{
    const auto it = m_askAgainAt.find(printer);
    return it == m_askAgainAt.end() || it->second.hasExpired();
}

void SilentPrinters::note(const QString &printer, bool answered)
{
    if (answered)
        m_askAgainAt.erase(printer);
    else
        m_askAgainAt[printer] = QDeadlineTimer(m_recheckAfter.count());
}

} // namespace zorvi
