/*
 * Scans bytes one at a time and holds a possible DLE EOT n prefix in _pending across calls. A
 * complete request is kept out of the job and reported; a prefix that breaks off is flushed to the
 * job.
 */
#include "core/escpos/status_request_filter.h"

#include "core/escpos/commands.h"

namespace zorvi::escpos {

void StatusRequestFilter::feed(QByteArrayView chunk, QByteArray &job, const std::function<void(int)> &request)
{
    for (char raw : chunk) {
        const int byte = static_cast<unsigned char>(raw);
        _pending.append(raw);
        if (_pending.size() == 1 && byte == DLE)
            continue;
        if (_pending.size() == 2 && byte == EOT)
            continue;
        if (_pending.size() == 3 && byte >= kStatusPrinter && byte <= kStatusPaperSensor) {
            _pending.clear();
            request(byte);
            continue;
        }
        // Not a request after all; its last byte may begin one.
        const bool lastMayBegin = _pending.size() > 1 && byte == DLE;
        job.append(_pending.first(_pending.size() - (lastMayBegin ? 1 : 0)));
        _pending = lastMayBegin ? QByteArray(1, raw) : QByteArray();
    }
}

} // namespace zorvi::escpos
