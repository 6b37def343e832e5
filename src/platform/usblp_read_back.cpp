#include "platform/usblp_read_back.h"

#include "core/printer/byte_list.h"
#include "platform/first_signal.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <optional>

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zorvi {

namespace {

// From the usblp driver's ioctl set; not in the exported headers. The answer is two ints: the
// current protocol and the mask of those the device offers.
constexpr unsigned kGetProtocolsNumber = 2;
constexpr unsigned long getProtocolsRequest(unsigned length)
{
    return _IOC(_IOC_READ, 'P', kGetProtocolsNumber, length);
}
// USB printer class protocol 2: bidirectional (1 is one-way, 3 IEEE 1284.4).
constexpr int kBidirectionalProtocol = 2;

bool fullyAnswered(const escpos::PrinterStatus &status)
{
    return status.fault != escpos::PrinterFault::Unknown && status.paper != escpos::PaperLevel::Unknown;
}

// Reads what is there without waiting; false once the other end has gone.
bool readAvailable(int fd, QByteArray &into)
{
    char buffer[64];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            into.append(buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

} // namespace

bool usblpIsTwoWay(int fd)
{
    int protocols[2] = {0, 0};
    if (::ioctl(fd, getProtocolsRequest(sizeof protocols), protocols) != 0)
        return false;
    return protocols[0] == kBidirectionalProtocol;
}

Task<escpos::PrinterStatus> askUsblpDevice(int fd, Milliseconds bound)
{
    QByteArray answers;
    // Whatever the device said before the question answers something else.
    readAvailable(fd, answers);
    answers.clear();
    const QByteArray requests = toRawBytes(escpos::statusRequests());
    if (::write(fd, requests.constData(), size_t(requests.size())) != requests.size())
        co_return escpos::PrinterStatus{};

    QSocketNotifier readable(fd, QSocketNotifier::Read);
    FirstSignal<bool> done(bound, false);
    done.on(&readable, &QSocketNotifier::activated, [&]() -> std::optional<bool> {
        if (!readAvailable(fd, answers))
            return false;
        if (fullyAnswered(escpos::readStatusAnswers(answers)))
            return true;
        return std::nullopt;
    });
    co_await done.wait();
    readAvailable(fd, answers);
    co_return escpos::readStatusAnswers(answers);
}

} // namespace zorvi
