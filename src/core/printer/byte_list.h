#pragma once

#include <vector>

namespace zorvi {

// A rendered job: each value is written to the printer as its low eight bits.
using ByteList = std::vector<int>;

} // namespace zorvi
