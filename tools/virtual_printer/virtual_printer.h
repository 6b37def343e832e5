#pragma once

#include "control_server.h"
#include "printer_state.h"
#include "core/escpos/status_request_filter.h"

#include <QDir>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTextStream>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class QTimer;

namespace zorvi {

// A receipt printer on a raw TCP port: every connection is one job, made of all the bytes that
// arrive until the client closes, goes quiet for the idle time, or the job reaches its size
// limit. Each job is kept as JOB.bin with JOB.txt and JOB.png previews beside it.
//
// Status requests (DLE EOT 1 to 4) are answered at once, in every state, and left out of the
// job. While the paper is out, the cover open or the printer offline, each connection takes
// only a receive buffer's worth of job bytes (and answers the requests among them); the sender's
// writes then stall. Jobs that end meanwhile are held and saved, whole and in order, as soon as
// the printer can print again.
class VirtualPrinter : public QObject {
    Q_OBJECT
public:
    struct Endpoint {
        QHostAddress host;
        quint16 port = 0;
    };
    struct Options {
        QHostAddress host = QHostAddress::LocalHost;
        quint16 port = 9100;
        QString outputDir = QStringLiteral("virtual-printer-out");
        bool once = false;
        int idleTimeoutMs = 10000;
        int maxConnections = 64;
        qint64 maxJobBytes = 16 * 1024 * 1024;
        PrinterState state;
        std::optional<Endpoint> control;
    };

    VirtualPrinter(Options options, QTextStream &out, QTextStream &err, QObject *parent = nullptr);
    ~VirtualPrinter() override;

    bool start();
    // Keeps what the open connections have sent so far, and the held jobs, as jobs, then stops.
    void shutDown();

Q_SIGNALS:
    void finished(int exitCode);

private:
    enum class End { Closed, Idle, TooLarge, Interrupted };
    struct Connection {
        QTcpSocket *socket = nullptr;
        QTimer *idle = nullptr;
        QByteArray data;
        escpos::StatusRequestFilter requests;
        qint64 printedBytes = 0; // taken while the printer could print
        bool tooLarge = false;
    };
    struct HeldJob {
        QByteArray data;
        End end;
    };

    void acceptPending();
    void refuse(QTcpSocket *socket);
    void readFrom(QTcpSocket *socket, bool takeEverything = false);
    void answerStatus(QTcpSocket *socket, int request);
    // Counts job bytes against a roll that runs out; true when it just ran out.
    bool useUpPaper(qint64 printed);
    void endJob(QTcpSocket *socket, End end);
    void saveJob(const QByteArray &data, End end, const QString &heldFor = {});
    QString control(const QString &line);
    void stateChanged();
    QString timestamp() const;

    Options _options;
    QTextStream &_out;
    QTextStream &_err;
    QTcpServer _server;
    ControlServer _control;
    QDir _dir;
    std::map<QTcpSocket *, Connection> _connections;
    std::vector<HeldJob> _held;
    int _jobNumber = 0;
    bool _stopping = false;
};

} // namespace zorvi
