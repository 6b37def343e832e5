#pragma once

#include "core/log/log_sink.h"

#include <QString>

#include <functional>
#include <vector>

namespace zorvi {

// One platform implementation to set up before the application starts.
struct PlatformRegistration {
    QString component;
    std::function<void()> registerComponent;
};

// Runs every registration; one that fails is reported on the debug console and the others still run.
// Returns how many succeeded.
int registerPlatformComponents(const std::vector<PlatformRegistration> &registrations, LogSink &log);

} // namespace zorvi
