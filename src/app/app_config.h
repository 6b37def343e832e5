#pragma once

#include "core/providers/provider_container.h"

#include <memory>
#include <stdexcept>

namespace zorvi {

// What an entry point hands to the screens about its environment. It carries no settings yet.
class AppConfig
{
public:
    virtual ~AppConfig() = default;
};

using AppConfigPtr = std::shared_ptr<const AppConfig>;

// Raised when a screen reads the configuration of a container that was not given one.
class NotImplementedError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Has no value of its own: the entry point replaces it in the root ProviderContainer.
extern const Provider<AppConfigPtr> appConfigProvider;

} // namespace zorvi
