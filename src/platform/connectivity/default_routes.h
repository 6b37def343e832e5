#pragma once

#include <QString>

#include <set>

namespace zorvi {

// Indexes of the interfaces that carry a default route (IPv4 or IPv6), as the kernel's routing
// tables list them now. Throws ZorviError when the kernel cannot be asked.
std::set<int> interfacesWithDefaultRoute();

} // namespace zorvi
