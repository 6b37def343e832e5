/*
 * Runs each registration in turn and catches any exception, logging the component's name with the
 * error text while later registrations still run; the count returned covers only those that
 * returned normally.
 */
#include "core/config/platform_registration.h"

#include <exception>

namespace zorvi {

int registerPlatformComponents(const std::vector<PlatformRegistration> &registrations, LogSink &log)
{
    int succeeded = 0;
    for (const auto &registration : registrations) {
        try {
            registration.registerComponent();
            ++succeeded;
        } catch (const std::exception &error) {
            log.write(QStringLiteral("Failed to register %1: %2").arg(registration.component, QString::fromUtf8(error.what())));
        } catch (...) {
            log.write(QStringLiteral("Failed to register %1: unknown error").arg(registration.component));
        }
    }
    return succeeded;
}

} // namespace zorvi
