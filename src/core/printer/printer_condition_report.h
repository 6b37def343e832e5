#pragma once

#include "core/json/json.h"
#include "core/printer/printer_condition.h"
#include "core/printer/printer_role.h"

#include <QString>

#include <optional>

namespace zorvi {

// A printer's condition as the service saw it on a job, for the banner and the page. A healthy
// condition reports that an earlier problem of that printer is gone.
struct PrinterConditionReport {
    std::optional<PrinterRole> role;
    QString printerName;
    PrinterCondition condition;

    // "Kitchen printer", "Ticket printer", or "Printer" for one without a role.
    QString subject() const;
    // The object the page receives: role, printer, answered, canPrint, online, coverOpen, paper,
    // fault, drawerPinHigh, problem; what the printer did not say is null ("unknown" for levels).
    Json toJson() const;
};

} // namespace zorvi
