/*
 * Copies each int's low byte, so 256 becomes 0 and -1 becomes 0xFF.
 */
#include "core/printer/byte_list.h"

namespace zorvi {

QByteArray toRawBytes(const ByteList &bytes)
{
    QByteArray raw(qsizetype(bytes.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        raw[qsizetype(i)] = char(bytes[i] & 0xFF);
    return raw;
}

} // namespace zorvi
