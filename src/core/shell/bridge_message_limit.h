#pragma once

#include <QtGlobal>

namespace zorvi {

// Longest message the page may post on the PrintBridge channel, in UTF-16 code units: about three
// times the JSON of an order of 1,000 items, each with a portion, seven extras, a long observation,
// ids and an image address (1.2 million). Anything longer is refused before it is logged or decoded.
inline constexpr qsizetype kMaxBridgeMessageLength = 4 * 1024 * 1024;

} // namespace zorvi
