/*
 * Copies the fixed drawer-kick sequence into a fresh byte list.
 */
#include "core/escpos/cash_drawer.h"

#include "core/escpos/commands.h"

namespace zorvi::escpos {

ByteList drawerKick()
{
    return ByteList(kDrawerKickPin2.begin(), kDrawerKickPin2.end());
}

} // namespace zorvi::escpos
