#pragma once

#include "core/printer/byte_list.h"

namespace zorvi::escpos {

// The pulse that opens a cash drawer wired to the printer's drawer connector (pin 2).
ByteList drawerKick();

} // namespace zorvi::escpos
