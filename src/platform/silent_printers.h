#pragma once

#include "core/async/clock.h"

#include <QDeadlineTimer>
#include <QString>

#include <map>

namespace zorvi {

// Printers that did not answer a status question. Many cheap printers never do; they are not
// asked again, and so do not make every job wait for the bound, until `recheckAfter` has passed
// (a printer may have been swapped or switched into a mode that answers).
class SilentPrinters
{
public:
    explicit SilentPrinters(Milliseconds recheckAfter = Milliseconds(10 * 60 * 1000)) : m_recheckAfter(recheckAfter) {}

    bool worthAsking(const QString &printer) const;
    void note(const QString &printer, bool answered);

private:
    Milliseconds m_recheckAfter;
    std::map<QString, QDeadlineTimer> m_askAgainAt;
};

} // namespace zorvi
