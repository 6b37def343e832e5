#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace zorvi {

// Printers installed in the system: the print server's queues, reached through libcups.
// Every call blocks (it talks to the server) and throws ZorviError with the server's reason;
// run it off the event loop's thread. Calls are independent of each other and may run on
// any thread at the same time.
class CupsPrinters
{
public:
    struct Queue {
        QString name;
        QString deviceUri;
        QString info;
        QString makeAndModel;
        bool acceptingJobs = true;
    };

    // `server` as "host:port" or a socket path; empty for the system's own server
    // (the usual client settings, CUPS_SERVER included).
    explicit CupsPrinters(QString server = {}, int connectTimeoutMs = 5000, int ioTimeoutSeconds = 20);

    std::vector<Queue> queues() const;
    std::optional<Queue> queue(const QString &name) const;
    // Submits `data` unchanged as one raw job; returns the job id once the server has all of it.
    int printRaw(const QString &queueName, const QByteArray &data, const QString &title) const;

    // "host" and port of a `socket://host:port` device address; none for other devices.
    struct SocketAddress {
        QString host;
        int port = 9100;
    };
    static std::optional<SocketAddress> socketAddress(const QString &deviceUri);

private:
    QString m_server;
    int m_connectTimeoutMs;
    int m_ioTimeoutSeconds;
};

} // namespace zorvi
