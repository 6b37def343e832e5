/*
 * Tests NetworkPrinterTransport against CaptureServer instances and raw sockets, each on its own
 * loopback address. The cases are byte-exact delivery with one connection per job, refused and
 * silent peers at connect, a peer that never reads during send and at close, peers that close or
 * reset the connection, and calls made in the wrong state. Every failing call is reduced to its
 * error text by failureText, then checked for the endpoint and the cause. kShortLimits keeps the
 * stall cases well under a second.
 */
#include "core/printer/printer_error.h"
#include "platform/network_transport.h"
#include "support/capture_server.h"
#include "support/event_loop.h"
#include "support/failure_text.h"

#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

constexpr auto kNet = PrinterTransportType::network;

// Without an explicit timeout a model gets 5 s, which is long enough for any loopback connect in
// these tests.
NetworkPrinterModel modelFor(const CaptureServer &server, Milliseconds timeout = 5000ms)
{
    return NetworkPrinterModel{server.host(), server.serverPort(), timeout};
}

QString endpointOf(const CaptureServer &server)
{
    return server.host() + u':' + QString::number(server.serverPort());
}

ByteList randomJob(std::size_t size)
{
    // A fixed seed makes the 1 MiB job identical on every run, so a failed comparison can be
    // reproduced.
    std::mt19937 random(9100);
    ByteList bytes(size);
    for (int &value : bytes)
        value = static_cast<int>(random() % 256);
    return bytes;
}

// Short limits: a test of a stuck printer must end quickly.
constexpr NetworkTransportLimits kShortLimits{300ms, 0ms, 300ms};

} // namespace

TEST(NetworkTransport, PrinterReceivesEveryJobByteExactOneConnectionPerJob)
{
    CaptureServer server;
    ASSERT_TRUE(server.start("127.0.0.21")) << server.errorString().toStdString();
    NetworkPrinterTransport transport;

    ByteList everyValue;
    for (int value = 0; value < 256; ++value)
        everyValue.push_back(value);
    struct Row {
        const char *what;
        ByteList bytes;
    };
    // The second row checks masking to the low 8 bits: 256 + 'A' gives 'A', 0x1FF and -1 both give
    // 0xFF, and 0x10000 + 0x1B gives 0x1B. The expected bytes come from toRawBytes on the same
    // list, so the transport must mask the same way. The empty job still opens and closes a
    // connection.
    const Row rows[] = {
        {"all 256 byte values", everyValue},
        {"values beyond a byte keep their low 8 bits", {256 + 'A', 0x1FF, -1, 0x10000 + 0x1B, 'z'}},
        {"an empty job", {}},
        {"1 MiB", randomJob(1024 * 1024)},
    };
    int jobs = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(runReal(transport.connect(modelFor(server), kNet)));
        EXPECT_TRUE(transport.isConnected());
        EXPECT_TRUE(runReal(transport.send(row.bytes, kNet)));
        EXPECT_TRUE(runReal(transport.disconnect(kNet)));
        EXPECT_FALSE(transport.isConnected());
        ++jobs;
        // The server records a job on the event loop after the client disconnects, so the test
        // waits until the count reaches jobs before it reads back().
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.finishedJobs().size() == jobs; }, 10000));
        EXPECT_EQ(server.finishedJobs().back(), toRawBytes(row.bytes));
    }
    // Each of the four rows, the empty job included, opened exactly one connection.
    EXPECT_EQ(server.connectionCount(), jobs);
}

TEST(NetworkTransport, RefusedConnectionFailsAfterItsRetriesNamingHostPortAndBusy)
{
    // Starting and then destroying a server yields a port that was just bound and now has nobody
    // listening on it.
    quint16 closedPort = 0;
    {
        CaptureServer probe;
        ASSERT_TRUE(probe.start("127.0.0.22"));
        closedPort = probe.serverPort();
    }
    // The retries' own length is the busy printer tests' business; a short one keeps this quick.
    NetworkTransportLimits limits;
    limits.busyRetry = 300ms;
    NetworkPrinterTransport transport(limits);
    // A limit far beyond the run's own bound: only the refusals end the connect.
    const NetworkPrinterModel model{"127.0.0.22", closedPort, 120s};
    const QString error = failureText(transport.connect(model, kNet), 20s);
    EXPECT_TRUE(error.contains("127.0.0.22:" + QString::number(closedPort))) << error.toStdString();
    EXPECT_TRUE(error.contains("refused", Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_TRUE(error.contains("the printer is busy or refuses connections")) << error.toStdString();
    EXPECT_FALSE(transport.isConnected());
}

TEST(NetworkTransport, SilentPeerFailsAfterTheModelsTimeout)
{
    // A listener whose accept queue is full drops new handshakes: the peer stays silent.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, so bind picks one; getsockname below reads it back for the model.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::inet_addr("127.0.0.23");
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        // The two fillers connect without blocking. The 100 ms wait that follows lets their
        // handshakes complete and fill the accept queue before the transport tries to connect.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        fillers.push_back(filler);
    }
    QTest::qWait(100);

    NetworkPrinterTransport transport;
    // The 400 ms model timeout is the one the error must name, as "no answer within 400 ms".
    const NetworkPrinterModel model{"127.0.0.23", ntohs(address.sin_port), 400ms};
    const QString error = failureText(transport.connect(model, kNet));
    EXPECT_TRUE(error.contains("127.0.0.23:" + QString::number(model.port))) << error.toStdString();
    EXPECT_TRUE(error.contains("no answer within 400 ms")) << error.toStdString();

    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST(NetworkTransport, PrinterThatNeverReadsFailsTheSendWithinItsLimit)
{
    CaptureServer server(CaptureServer::Mode::neverRead);
    ASSERT_TRUE(server.start("127.0.0.24"));
    NetworkPrinterTransport transport(kShortLimits);
    runReal(transport.connect(modelFor(server), kNet));

    // Twice what the socket buffers of both ends were seen to hold (about 4 MB).
    const QString error = failureText(transport.send(ByteList(8 * 1024 * 1024, 0x41), kNet));
    // The text reports how much was sent ("failed after" a count) and then the stall reason,
    // measured against the 300 ms of kShortLimits.
    EXPECT_TRUE(error.startsWith("Sending to printer at " + endpointOf(server) + " failed after ")) << error.toStdString();
    EXPECT_TRUE(error.contains("did not take the whole job within 300 ms")) << error.toStdString();
    // The half-sent job is dropped, not continued by the next one.
    EXPECT_FALSE(transport.isConnected());
    // A failed send has already closed the connection, so disconnect finds nothing open and
    // returns false.
    EXPECT_FALSE(runReal(transport.disconnect(kNet)));
}

TEST(NetworkTransport, CloseWaitsForThePrinterToTakeTheJobWithinItsLimit)
{
    CaptureServer server(CaptureServer::Mode::neverRead);
    ASSERT_TRUE(server.start("127.0.0.27"));
    NetworkPrinterTransport transport(kShortLimits);
    runReal(transport.connect(modelFor(server), kNet));
    // Small enough for our side's buffers to take, too big for the printer's.
    EXPECT_TRUE(runReal(transport.send(ByteList(1024 * 1024, 0x43), kNet)));
    // The 1 MiB job fits in the local socket buffers, so send succeeds. Disconnect then waits up
    // to the 300 ms limit for the peer to acknowledge the bytes, and reports what is still
    // unacknowledged.
    const QString error = failureText(transport.disconnect(kNet));
    EXPECT_TRUE(error.startsWith("Closing the connection to printer at " + endpointOf(server) + ": ")) << error.toStdString();
    EXPECT_TRUE(error.endsWith("bytes not yet acknowledged after 300 ms")) << error.toStdString();
    EXPECT_FALSE(transport.isConnected());
}

TEST(NetworkTransport, ConnectionLostBeforeOrDuringAJobFailsTheSend)
{
    {
        SCOPED_TRACE("printer closes right after accepting");
        CaptureServer server(CaptureServer::Mode::closeOnAccept);
        ASSERT_TRUE(server.start("127.0.0.25"));
        NetworkPrinterTransport transport(kShortLimits);
        runReal(transport.connect(modelFor(server), kNet));
        // The test waits until the transport has noticed the close, so the send always meets a
        // closed connection. That makes the error start with "Cannot send to", with no race
        // against the close.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !transport.isConnected(); }, 5000));
        const QString error = failureText(transport.send(ByteList{1, 2, 3}, kNet));
        EXPECT_TRUE(error.startsWith("Cannot send to printer at " + endpointOf(server))) << error.toStdString();
    }
    {
        SCOPED_TRACE("printer resets the connection mid-job");
        CaptureServer server(CaptureServer::Mode::resetMidJob, 64 * 1024);
        ASSERT_TRUE(server.start("127.0.0.26"));
        // The 8 MiB job is far larger than the 64 KiB the server takes before resetting, so the
        // reset lands mid-send. These limits, longer than kShortLimits, keep a stall report from
        // arriving before the reset is seen.
        NetworkPrinterTransport transport(NetworkTransportLimits{10s, 0ms, 1s});
        runReal(transport.connect(modelFor(server), kNet));
        const QString error = failureText(transport.send(ByteList(8 * 1024 * 1024, 0x42), kNet));
        EXPECT_TRUE(error.startsWith("Sending to printer at " + endpointOf(server) + " failed after ")) << error.toStdString();
        EXPECT_FALSE(error.contains("did not take the whole job")) << "a reset is reported as such, not as a stall";
        // This confirms the server actually reset the connection, so the error checked above comes
        // from a reset.
        EXPECT_TRUE(server.job(0).reset);
    }
}

TEST(NetworkTransport, MisuseFailsWithAClearError)
{
    NetworkPrinterTransport transport;
    struct Row {
        const char *what;
        std::function<Task<bool>()> call;
        const char *errorStart;
    };
    // Each call is wrapped in a lambda so that it starts only inside failureText, one row at a
    // time, on the same transport.
    const Row rows[] = {
        {"send without a connection", [&] { return transport.send({1}, kNet); },
         "Cannot send to network printer: not connected"},
        {"a USB model", [&] { return transport.connect(UsbPrinterModel{"X", {}, {}}, kNet); },
         "The network transport cannot open"},
        {"no address", [&] { return transport.connect(NetworkPrinterModel{"  "}, kNet); },
         "Cannot connect to network printer: no address given"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QString error = failureText(row.call());
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(row.errorStart))) << error.toStdString();
    }
    // No row ever opened a connection, so disconnect has nothing to close and returns false.
    EXPECT_FALSE(runReal(transport.disconnect(kNet))) << "nothing was open";
}
