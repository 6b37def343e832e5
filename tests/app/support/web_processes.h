#pragma once

#include <QList>

#include <sys/types.h>

namespace zorvi::testing {

// Every process started by this test process, however far down (the engine's processes).
QList<pid_t> descendantProcesses();

// The engine's web processes started by this test process (they run under the sandbox, a few
// processes down), found by walking /proc.
QList<pid_t> webProcesses();

// Kills each of them as a crash would; returns how many there were.
int killWebProcesses();

} // namespace zorvi::testing
