#pragma once

#include "core/printer/byte_list.h"
#include "core/tickets/escpos_generator.h"

namespace zorvi::tickets {

// The short test page (70 bytes) as the generator writes it.
ByteList buildShortTestPage(EscPosGenerator &generator);
// Sets up a fresh 80 mm generator with the default profile and writes the short page.
// Throws when the generator cannot be set up.
ByteList buildShortTestPage();

// The long test page: 40 numbered lines with a checkpoint after every tenth (1693 bytes).
ByteList buildLongTestPage();

} // namespace zorvi::tickets
