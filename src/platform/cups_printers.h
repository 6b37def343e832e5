#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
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
        // The printer's IEEE 1284 device id ("MFG:…;CMD:…;"), from its driver; empty without one.
        QString deviceId;
        // Set by the administrator with `lpadmin -p NAME -o zorvi-receipt-default=true|false`.
        std::optional<bool> receiptOption;
        bool acceptingJobs = true;
    };

    // `server` as "host:port" or a socket path; empty for the system's own server
    // (the usual client settings, CUPS_SERVER included).
    explicit CupsPrinters(QString server = {}, int connectTimeoutMs = 5000, int ioTimeoutSeconds = 20);

    std::vector<Queue> queues() const;
    std::optional<Queue> queue(const QString &name) const;
    // Submits `data` unchanged as one raw job; returns the job id once the server has all of it.
    int printRaw(const QString &queueName, const QByteArray &data, const QString &title) const;
    // Waits until the server has finished `job`: true once it was printed. When `deadline` passes
    // first, cancels the job so that it never prints later, and returns false once it is cancelled
    // (true after all when it was printed in the meantime). Throws ZorviError when the server gave
    // the job up by itself or could not be asked.
    bool waitUntilPrinted(const QString &queueName, int job, QDeadlineTimer deadline) const;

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
