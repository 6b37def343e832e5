/*
 * Names a printer's condition for people and turns it into the JSON object the page receives.
 * Optional flags the printer did not answer become null, and unknown paper levels or faults become
 * "unknown". The problem text is computed once, and an empty one becomes null.
 */
#include "core/printer/printer_condition_report.h"

namespace zorvi {

namespace {

Json optionalBool(const std::optional<bool> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

const char *paperName(escpos::PaperLevel level)
{
    switch (level) {
    case escpos::PaperLevel::Ok: return "ok";
    case escpos::PaperLevel::NearEnd: return "nearEnd";
    case escpos::PaperLevel::Out: return "out";
    // Falls through to the shared "unknown" return below, which also catches any value outside the
    // listed cases.
    case escpos::PaperLevel::Unknown: break;
    }
    return "unknown";
}

const char *faultName(escpos::PrinterFault fault)
{
    switch (fault) {
    case escpos::PrinterFault::None: return "none";
    case escpos::PrinterFault::Recoverable: return "recoverable";
    case escpos::PrinterFault::Unrecoverable: return "unrecoverable";
    case escpos::PrinterFault::Unknown: break;
    }
    return "unknown";
}

} // namespace

QString PrinterConditionReport::subject() const
{
    if (!role)
        return QStringLiteral("Printer");
    // Any role other than kitchen reads as the ticket printer.
    return *role == PrinterRole::kitchen ? QStringLiteral("Kitchen printer") : QStringLiteral("Ticket printer");
}

Json PrinterConditionReport::toJson() const
{
    const escpos::PrinterStatus &status = condition.status;
    const QString problem = condition.problem();
    Json json = Json::object();
    json["role"] = role ? Json(roleName(*role).toStdString()) : Json(nullptr);
    json["printer"] = printerName.toStdString();
    json["answered"] = condition.answered();
    // canPrint is the inverse of stopsPrinting, so a printer that said nothing still reports true
    // here.
    json["canPrint"] = !condition.stopsPrinting();
    json["online"] = optionalBool(status.online);
    json["coverOpen"] = optionalBool(status.coverOpen);
    json["paper"] = paperName(status.paper);
    json["fault"] = faultName(status.fault);
    json["drawerPinHigh"] = optionalBool(status.drawerPinHigh);
    json["problem"] = problem.isEmpty() ? Json(nullptr) : Json(problem.toStdString());
    return json;
}

} // namespace zorvi
