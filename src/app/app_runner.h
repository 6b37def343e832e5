#pragma once

#include "app/app_config.h"
#include "core/async/task.h"

namespace zorvi {

class ZorviPosApp;

// Throws unless the application object exists, runs on glib's default main context (the one GTK
// and the web engine use) and GTK is initialised.
void requireSharedMainLoop();

// Installs `config` at the root of the provider container and shows the root view. The
// application object and GTK must be set up; its event loop drives everything afterwards.
Task<> runZorviApp(AppConfigPtr config);

// The running root view, if started.
ZorviPosApp *runningApp();

} // namespace zorvi
