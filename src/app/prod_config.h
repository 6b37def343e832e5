#pragma once

#include "app/app_config.h"

namespace zorvi {

// The configuration of the shipped application.
class ProdConfig final : public AppConfig
{
};

} // namespace zorvi
