#pragma once

#include <QByteArray>

#include <vector>

namespace zorvi {

// A rendered job: each value is written to the printer as its low eight bits.
using ByteList = std::vector<int>;

// The bytes the printer receives: each value's low eight bits, in order.
QByteArray toRawBytes(const ByteList &bytes);

} // namespace zorvi
