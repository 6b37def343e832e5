#pragma once

#include "core/config/platform_registration.h"

#include <vector>

namespace zorvi {

// Settings that must be made before the application object exists (the process environment of
// the web engine, shared GL contexts, names used for the data directory).
void prepareProcessForWebEngine();

// The platform implementations the application relies on, each registered on its own.
std::vector<PlatformRegistration> appPlatformRegistrations();

} // namespace zorvi
