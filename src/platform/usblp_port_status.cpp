#include "platform/usblp_port_status.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zorvi {

namespace {

constexpr int kPaperEmptyBit = 0x20; // LP_POUTPA
constexpr int kSelectedBit = 0x10;   // LP_PSELECD
constexpr int kNoErrorBit = 0x08;    // LP_PERRORP: low means an error

} // namespace

escpos::PrinterStatus usblpPortStatus(int portStatus)
{
    escpos::PrinterStatus status;
    status.online = (portStatus & kSelectedBit) != 0;
    status.paper = (portStatus & kPaperEmptyBit) ? escpos::PaperLevel::Out : escpos::PaperLevel::Ok;
    // An error line without paper out is a cause the port byte does not name: not a reason to hold a ticket.
    const bool error = (portStatus & kNoErrorBit) == 0;
    status.fault = error && status.paper != escpos::PaperLevel::Out ? escpos::PrinterFault::Recoverable
                                                                    : escpos::PrinterFault::None;
    return status;
}

std::optional<int> readUsblpPortStatus(const QString &nodePath)
{
    const int fd = ::open(nodePath.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    int portStatus = 0;
    const bool answered = ::ioctl(fd, LPGETSTATUS, &portStatus) == 0;
    ::close(fd);
    if (!answered)
        return std::nullopt;
    return portStatus;
}

} // namespace zorvi
