#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTextStream>

#include <map>
#include <memory>

class QTcpSocket;
class QTimer;

namespace zorvi {

// A receipt printer on a raw TCP port: every connection is one job, made of all the bytes that
// arrive until the client closes, goes quiet for the idle time, or the job reaches its size
// limit. Each job is kept as JOB.bin with JOB.txt and JOB.png previews beside it.
class VirtualPrinter : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress host = QHostAddress::LocalHost;
        quint16 port = 9100;
        QString outputDir = QStringLiteral("virtual-printer-out");
        bool once = false;
        int idleTimeoutMs = 10000;
        int maxConnections = 64;
        qint64 maxJobBytes = 16 * 1024 * 1024;
    };

    VirtualPrinter(Options options, QTextStream &out, QTextStream &err, QObject *parent = nullptr);
    ~VirtualPrinter() override;

    bool start();
    // Keeps what the open connections have sent so far as jobs, then stops.
    void shutDown();

Q_SIGNALS:
    void finished(int exitCode);

private:
    enum class End { Closed, Idle, TooLarge, Interrupted };
    struct Connection {
        QTcpSocket *socket = nullptr;
        QTimer *idle = nullptr;
        QByteArray data;
        bool tooLarge = false;
    };

    void acceptPending();
    void readFrom(QTcpSocket *socket);
    void endJob(QTcpSocket *socket, End end);
    void saveJob(const QByteArray &data, End end);

    Options _options;
    QTextStream &_out;
    QTextStream &_err;
    QTcpServer _server;
    QDir _dir;
    std::map<QTcpSocket *, Connection> _connections;
    int _jobNumber = 0;
    bool _stopping = false;
};

} // namespace zorvi
