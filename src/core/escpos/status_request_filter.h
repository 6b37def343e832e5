#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace zorvi::escpos {

// The printer's side of the status requests: takes them (DLE EOT 1 to 4) out of the bytes of a
// job, as a printer does: they are answered, never printed, wherever they fall, also split across reads.
class StatusRequestFilter
{
public:
    // Appends the job bytes of `chunk` to `job` and calls `request(n)` for each request, in order.
    void feed(QByteArrayView chunk, QByteArray &job, const std::function<void(int)> &request);
    // The bytes held back because they may begin a request: the job's when it ends there.
    const QByteArray &pending() const { return _pending; }

private:
    QByteArray _pending;
};

} // namespace zorvi::escpos
