/*
 * Maps roles to their stored names and back; lookup accepts aliases in any letter case, and an
 * absent or unrecognised name yields no role.
 */
#include "core/printer/printer_role.h"

namespace zorvi {

QString roleName(PrinterRole role)
{
    // Any role other than ticket is written as "kitchen".
    return role == PrinterRole::ticket ? QStringLiteral("ticket") : QStringLiteral("kitchen");
}

std::optional<PrinterRole> roleFromName(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    const QString lower = name->toLower();
    if (lower == u"ticket" || lower == u"receipt" || lower == u"customer")
        return PrinterRole::ticket;
    if (lower == u"kitchen" || lower == u"kds" || lower == u"cocina")
        return PrinterRole::kitchen;
    return std::nullopt;
}

} // namespace zorvi
