#pragma once

#include "app/app_config.h"
#include "core/async/task.h"

namespace zorvi {

class ZorviPosApp;

// Installs `config` at the root of the provider container and shows the root view. The
// application object must exist; its event loop drives everything afterwards.
Task<> runZorviApp(AppConfigPtr config);

// The running root view, if started.
ZorviPosApp *runningApp();

} // namespace zorvi
