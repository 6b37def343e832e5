/*
 * Keeps the printer problems now reported, one entry per key in first-reported order, and renders
 * them as one banner line; note tells whether that line changed.
 */
#include "core/shell/printer_banner.h"

#include <QStringList>

#include <algorithm>

namespace zorvi {

namespace {

const QString kSeparator = QStringLiteral("   ·   ");

} // namespace

bool PrinterBanner::note(const PrinterConditionReport &report)
{
    // With a role the subject alone is the key; without one the printer name is appended, so
    // role-less reports for different printers stay separate.
    const QString key = report.role ? report.subject() : report.subject() + u' ' + report.printerName;
    const QString before = text();
    const auto existing = std::find_if(m_problems.begin(), m_problems.end(), [&](const auto &entry) { return entry.first == key; });
    if (report.condition.healthy()) {
        if (existing != m_problems.end())
            m_problems.erase(existing);
    } else {
        const QString entry = key + QStringLiteral(": ") + report.condition.problem();
        if (existing != m_problems.end())
            existing->second = entry;
        else
            m_problems.emplace_back(key, entry);
    }
    // Comparing the rendered text means a repeated identical problem returns false.
    return text() != before;
}

QString PrinterBanner::text() const
{
    QStringList entries;
    for (const auto &[key, entry] : m_problems)
        entries << entry;
    return entries.join(kSeparator);
}

} // namespace zorvi
