#pragma once

#include "core/printer/printer_condition_report.h"

#include <QString>

#include <utility>
#include <vector>

namespace zorvi {

// What the window's printer banner says: one entry per printer with a problem ("Kitchen printer:
// out of paper"), in the order they came up; a printer leaves it when it is next seen healthy.
class PrinterBanner
{
public:
    // True when the text changed.
    bool note(const PrinterConditionReport &report);
    // Empty when no printer has a problem.
    QString text() const;

private:
    // By role, or by printer name for a printer without one.
    std::vector<std::pair<QString, QString>> m_problems;
};

} // namespace zorvi
