/*
 * Shared helpers for the fuzz targets: one process-wide Qt application for code that needs an
 * event loop, and a check that aborts, so the fuzzer records the input as a crash.
 */
#pragma once

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace zorvi::testing {

// The event loop that posted work and the service's queue run on; one for the whole process.
inline void ensureApplication()
{
    // These are static because QCoreApplication keeps referring to argc and argv while it lives.
    static int argc = 1;
    static char name[] = "zorvi-fuzz";
    static char *argv[] = {name, nullptr};
    // As a static local this runs once, and an application that already exists is kept, since Qt
    // allows only one.
    static QCoreApplication *application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
}

#define ZORVI_FUZZ_CHECK(condition)                                                      \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (false)

} // namespace zorvi::testing
