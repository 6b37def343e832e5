#pragma once

#include "core/config/platform_registration.h"

#include <vector>

namespace zorvi {

// Settings that must be made before the application object exists: the names that the data and
// configuration folders are derived from.
void prepareProcess();

// The platform implementations the application relies on, each registered on its own.
std::vector<PlatformRegistration> appPlatformRegistrations();

} // namespace zorvi
