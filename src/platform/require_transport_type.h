#pragma once

#include "core/printer/printer_error.h"
#include "core/printer/transport_type.h"

#include <QString>

namespace zorvi {

// Backends that serve one printer type refuse models of another with a clear error.
inline void requireTransportType(PrinterTransportType type, PrinterTransportType handled, const QString &transportName)
{
    if (type != handled)
        throw ZorviError(QStringLiteral("The %1 transport cannot handle %2 printers").arg(transportName, transportTypeName(type)));
}

} // namespace zorvi
