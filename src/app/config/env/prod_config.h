#pragma once

#include "config/env/app_config.h"

namespace zorvi {

// The configuration of the shipped application.
class ProdConfig final : public AppConfig
{
};

} // namespace zorvi
