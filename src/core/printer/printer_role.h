#pragma once

#include <QString>

#include <optional>

namespace zorvi {

enum class PrinterRole { ticket, kitchen };

// "ticket" or "kitchen".
QString roleName(PrinterRole role);
// Accepts the role names and their aliases in any letter case; no trimming.
std::optional<PrinterRole> roleFromName(const std::optional<QString> &name);

} // namespace zorvi
