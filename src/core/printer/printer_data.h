#pragma once

#include "core/json/json.h"

#include <QString>

namespace zorvi {

// One printer as exchanged with the web application and stored. Always the five texts,
// in this order, in its JSON form.
struct PrinterData {
    QString name;
    QString address;
    QString type;
    QString vendorId;
    QString productId;

    Json toJson() const;
    bool operator==(const PrinterData &) const = default;
};

} // namespace zorvi
