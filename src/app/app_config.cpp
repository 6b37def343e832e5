/*
 * Defines the configuration provider; its default throws NotImplementedError, so it only has a
 * value when a container overrides it.
 */
#include "app/app_config.h"

namespace zorvi {

const Provider<AppConfigPtr> appConfigProvider(QStringLiteral("appConfigProvider"), [](ProviderRef<AppConfigPtr> &) -> AppConfigPtr {
    throw NotImplementedError(
        "AppConfig must be overridden in the root ProviderContainer (the provider scope created by runZorviApp)");
});

} // namespace zorvi
