/*
 * Asks the kernel over a NETLINK_ROUTE socket for a dump of every IPv4 route, then every IPv6
 * route, and gathers the output interface indexes of the default unicast routes into one set. Each
 * family gets its own request with a fresh sequence number. The reader consumes messages until the
 * NLMSG_DONE of that sequence, so the two dumps never mix. A socket, send or receive error, or an
 * error the kernel reports, becomes a ZorviError naming the failed step and the errno text.
 */
#include "platform/connectivity/default_routes.h"

#include "core/printer/printer_error.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zorvi {

namespace {

// Closes the descriptor on every exit path, including the throws from the helpers below.
struct NetlinkSocket {
    int fd = -1;
    ~NetlinkSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads errno when called, so it must be built right after the failing call; readDump sets errno
// from the kernel's error reply before calling it.
ZorviError failure(const char *step)
{
    return ZorviError(QStringLiteral("Reading the routes failed (%1): %2")
                          .arg(QString::fromLatin1(step), QString::fromLocal8Bit(std::strerror(errno))));
}

void requestDump(int fd, unsigned char family, unsigned sequence)
{
    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    // NLMSG_LENGTH covers the header plus the rtmsg body; every field not set here stays zero from
    // the {} initializer.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.route.rtm_family = family;
    if (::send(fd, &request, request.header.nlmsg_len, 0) < 0)
        throw failure("send");
}

// A route to everything through a real next hop; unreachable and blackhole defaults and the
// kernel's local table lead nowhere.
bool isDefaultUnicast(const rtmsg &route)
{
    return route.rtm_dst_len == 0 && route.rtm_type == RTN_UNICAST && route.rtm_table != RT_TABLE_LOCAL;
}

void collectInterfaces(const nlmsghdr *message, std::set<int> &found)
{
    const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(message));
    if (!isDefaultUnicast(*route))
        return;
    // RTM_PAYLOAD is the message length less the header and rtmsg; RTA_NEXT shrinks length as it
    // walks, and RTA_OK stops at the end or at a truncated attribute.
    int length = int(RTM_PAYLOAD(message));
    for (const rtattr *attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == RTA_OIF) {
            found.insert(*static_cast<const int *>(RTA_DATA(attribute)));
        } else if (attribute->rta_type == RTA_MULTIPATH) {
            // A route with several next hops lists each one inside RTA_MULTIPATH, and the
            // interface of every hop counts.
            int left = int(RTA_PAYLOAD(attribute));
            for (const auto *hop = static_cast<const rtnexthop *>(RTA_DATA(attribute)); RTNH_OK(hop, left);
                 left -= NLMSG_ALIGN(hop->rtnh_len), hop = RTNH_NEXT(hop))
                found.insert(hop->rtnh_ifindex);
        }
    }
}

void readDump(int fd, unsigned sequence, std::set<int> &found)
{
    // One recv may hold several netlink messages and one dump may span several recvs, hence the
    // outer loop around the inner walk.
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            throw failure("recv");
        }
        int length = int(received);
        for (auto *message = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            // Only replies to the current request count; messages of any other sequence are
            // skipped.
            if (message->nlmsg_seq != sequence)
                continue;
            if (message->nlmsg_type == NLMSG_DONE)
                return;
            if (message->nlmsg_type == NLMSG_ERROR) {
                // The kernel reports a negated errno in nlmsgerr; negating it again gives the
                // positive code that strerror expects.
                errno = -static_cast<const nlmsgerr *>(NLMSG_DATA(message))->error;
                throw failure("dump");
            }
            if (message->nlmsg_type == RTM_NEWROUTE)
                collectInterfaces(message, found);
        }
    }
}

} // namespace

std::set<int> interfacesWithDefaultRoute()
{
    NetlinkSocket socket{::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)};
    if (socket.fd < 0)
        throw failure("socket");
    // The kernel answers at once; the bound keeps the event loop safe from a kernel that does not.
    const timeval bound{2, 0};
    ::setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    std::set<int> found;
    unsigned sequence = 0;
    // IPv4 is asked first with sequence 1, IPv6 second with sequence 2; both add to the same set,
    // so an interface with both defaults appears once.
    for (const unsigned char family : {AF_INET, AF_INET6}) {
        requestDump(socket.fd, family, ++sequence);
        readDump(socket.fd, sequence, found);
    }
    return found;
}

} // namespace zorvi
